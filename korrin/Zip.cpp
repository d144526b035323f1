// TZip: construction, archive selection, loading of the unzip library.
#include "Zip.h"

#include "ZipDlls.h"
#include "ZipStrings.h"
#include "vcl/sysutils.h"

using namespace vcl;

namespace {

// An entry point as the function type it has (through the generic
// function pointer type, which any function pointer converts to).
template <typename Fn>
Fn ProcAs(FARPROC proc)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

} // namespace

TZip::TZip(TComponent* owner) : TComponent(owner)
{
    ShowProgressDialog = true;
    ExtractFlags = kExtractReplaceOlder;
}

TZip::~TZip()
{
    FileSpecs.Clear();
    ClearFileInfo();
    UnloadUnzDll();
}

void TZip::ClearFileInfo()
{
    FileInfoList.clear();
    totalEntries_ = 0;
    zip64DirStart_ = -1;
}

// The old state is cleared and archivePath_ replaced before anything is checked, so a throw from
// here leaves the new path in place with the previous archive's entries gone.
void TZip::SetArchivePath(const std::string& path)
{
    // Reset.
    Password.clear();
    OemNames = false;
    EOCH = TEOCHInfo();
    EOCH.RecordPosition = -1;
    // The signature is set by hand because this record may be written out below as a new archive,
    // with its counts and sizes still zero.
    EOCH.EndSignature = ziprec::kEndSignature;
    ClearFileInfo();
    archivePath_ = ExpandFileName(path);

    if (!archivePath_.empty()) {
        std::string label;
        // The label itself is not used: reading it only proves that the drive answers.
        if (!ReadVolumeLabel(ExtractFileDrive(archivePath_), label))
            throw ZipException(ZipString(SZipDriveError));
        if (!FileExists(archivePath_)) {
            // An archive without entries: the end record alone.
            uint8_t raw[ziprec::kEndRecordSize];
            EOCH.ToBytes(raw);
            try {
                TFileStream file(archivePath_, fmCreate);
                file.WriteBuffer(raw, sizeof raw);
            } catch (const Exception&) {
                throw ZipException(Format(ZipString(SZipCreateError), {archivePath_}));
            }
        }
        ReadDirectory();
    }
    // Reached for an empty path too, but not when a check above threw.
    if (OnContentsChanged)
        OnContentsChanged(this);
}

bool TZip::LoadUnzDll()
{
    if (UnzDllHandle)
        return true;
    const std::string name = DllDirectory.empty() ? kUnzDllName : WithTrailingPathDelimiter(DllDirectory) + kUnzDllName;
    // No system boxes about missing media or bad libraries while loading.
    struct ErrorMode {
        // The destructor puts the previous mode back on every way out, the version throw included.
        UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        ~ErrorMode() { SetErrorMode(previous); }
    } mode;

    HMODULE handle = LoadLibraryA(name.c_str());
    if (!handle)
        return false;
    auto exec = ProcAs<TUnzDllExec>(GetProcAddress(handle, "UnzDllExec"));
    auto version = ProcAs<TGetUnzDllVersion>(GetProcAddress(handle, "GetUnzDllVersion"));
    if (!exec || !version) {
        FreeLibrary(handle);
        return false;
    }
    // A library that is too old throws, while one that is missing or lacks an entry point returns
    // false. The handle is freed here because UnzDllHandle is not yet set, so UnloadUnzDll would
    // not release it.
    if (uint32_t(version()) < 160) {
        FreeLibrary(handle);
        throw ZipException(ZipString(SZipVersionError));
    }
    // Stored only after every check has passed: a non-null UnzDllHandle means both entry points
    // are set.
    UnzDllHandle = handle;
    UnzDllExecProc = exec;
    GetUnzDllVersionProc = version;
    return true;
}

void TZip::UnloadUnzDll()
{
    if (UnzDllHandle) {
        FreeLibrary(UnzDllHandle);
        UnzDllHandle = nullptr;
        UnzDllExecProc = nullptr;
        GetUnzDllVersionProc = nullptr;
    }
}

// ---- Disk utilities ----

std::string WithTrailingPathDelimiter(const std::string& text)
{
    // Whatever the platform takes as a delimiter ends it already ('/' too
    // on Windows).
    return text.empty() ? text : IncludeTrailingPathDelimiter(text);
}

UINT DriveTypeOfPath(const std::string& path)
{
    if (path.empty())
        return DRIVE_NO_ROOT_DIR;
    // GetDriveTypeA expects a root directory with its trailing backslash, such as "A:\".
    return GetDriveTypeA(WithTrailingPathDelimiter(ExtractFileDrive(path)).c_str());
}

bool ReadVolumeLabel(const std::string& drive, std::string& label)
{
    label.clear();
    const std::string root = WithTrailingPathDelimiter(drive);
    char name[256] = "";
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    const BOOL ok = GetVolumeInformationA(root.c_str(), name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0);
    SetErrorMode(previous);
    if (ok) {
        name[sizeof name - 1] = '\0';
        label = name;
    }
    return ok != FALSE;
}

int DiskNumberFromLabel(const std::string& archivePath)
{
    std::string label;
    // The tests run cheapest condition first and the label is read only on a removable drive. A
    // match on the 8-character prefix also guarantees that substr(8, 3) below starts within the
    // string.
    if (!FileExists(archivePath) || DriveTypeOfPath(archivePath) != DRIVE_REMOVABLE ||
        !ReadVolumeLabel(ExtractFileDrive(archivePath), label) || label.compare(0, 8, "PKBACK# ") != 0)
        return 0;
    // "PKBACK# 002" gives "002" and so 2; a label with no number after the prefix gives 0.
    return StrToIntDef(label.substr(8, 3), 0);
}

bool AskForDisk(const std::string& archivePath, int diskNumber)
{
    // Disk number 0 matches at once on a fixed drive, since anything but a labelled removable disk
    // counts as 0.
    if (DiskNumberFromLabel(archivePath) == diskNumber)
        return true;
    for (;;) {
        const int answer = Application->MessageBox(Format(ZipString(SZipInsertDisk), {diskNumber}), Application->Title,
                                                   MB_OKCANCEL | MB_ICONINFORMATION);
        if (answer != IDOK)
            return false;
        // A wrong disk asks again; only the right one or an answer other than OK ends the loop.
        if (DiskNumberFromLabel(archivePath) == diskNumber)
            return true;
    }
}
