// Extract: one batch through the unzip library, with one call record.
#include "Zip.h"

#include "ZipDlls.h"
#include "ZipStrings.h"
#include "vcl/sysutils.h"

#include <cstring>

using namespace vcl;

void TZip::InitCallRecord(TUnzCallRecord& r)
{
    const uint32_t on = 0xFFFFFFFFu;
    r.CallerRef = this;
    r.InterfaceVersion = UNZ_INTERFACE_VERSION;
    r.CallbackProc = &TZip::UnzCallback;
    r.Word16 = 0;
    r.Word32 = 0;
    r.Word36 = 0;
    r.Word40 = on;
    r.Word44 = 0;
    r.Word56 = (ExtractFlags & 0x10) ? on : 0;
    r.Word60 = (ExtractFlags & 0x07) == 0 ? on : 0;
    // At most one of the words 48, 52 and 28.
    if (ExtractFlags & 0x01)
        r.Word48 = on;
    else if (ExtractFlags & 0x02)
        r.Word52 = on;
    else if (ExtractFlags & 0x04)
        r.Word28 = on;
    r.Word104 = 3;
    r.Word144 = 7;
}

int32_t TZip::Extract()
{
    CancelRequested = false;
    BatchOutcome = TZipBatchOutcome();
    if (FileInfoList.empty())
        return 0;
    if (EOCH.ThisDisk > 0) {
        Application->MessageBox(ZipString(SZipMultiDiskExtract), Application->Title,
                                MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!ExtractDir.empty() && !DirectoryExists(ExtractDir)) {
        Application->MessageBox(Format(ZipString(SZipFolderMissing), {ExtractDir}),
                                Application->Title, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!LoadUnzDll())
        throw ZipException(Format(ZipString(SZipLoadError), {"\"UnzDll.dll\"."}));

    // Absolute before the change of folder, so that the library reads the
    // same names the caller meant.
    std::string baseFolder = ExtractDir.empty() ? ExtractFilePath(archivePath_)
                                                : WithTrailingBackslash(ExpandFileName(ExtractDir));
    // An archive named without a folder lies in the current one.
    if (baseFolder.empty())
        baseFolder = std::string(".") + PathDelim;
    ChDir(baseFolder);

    TUnzCallRecord record{};
    InitCallRecord(record);
    record.ArchiveName = archivePath_.c_str();
    record.BaseFolder = baseFolder.c_str();
    if (!Password.empty())
        record.PasswordText = Password.c_str();
    std::vector<TUnzSpec> specs(size_t(FileSpecs.Count()));
    for (int i = 0; i < FileSpecs.Count(); ++i) {
        std::memset(&specs[size_t(i)], 0, sizeof(TUnzSpec));
        specs[size_t(i)].Spec = FileSpecs[i].c_str();
    }
    record.SpecCount = uint32_t(specs.size());
    record.SpecArray = specs.empty() ? nullptr : specs.data();

    // The trace file and the dialog live for the call only, whatever the
    // way out.
    struct CallScope {
        TZip& zip;
        ~CallScope()
        {
            delete zip.ProgressForm;
            zip.ProgressForm = nullptr;
            zip.TraceStream.reset();
        }
    } scope{*this};
    TraceStream.reset();
    if (TraceEnabled)
        TraceStream = std::make_unique<TFileStream>(ChangeFileExt(ParamStr(0), ".trace"), fmCreate);

    if (ShowProgressDialog) {
        ProgressForm = new TProgressForm(this);
        ProgressForm->Show();
        Application->ProcessMessages();
        ProgressForm->PlaceOnScreen();
    }
    const int32_t result = UnzDllExecProc(&record);
    FileSpecs.Clear();
    BatchOutcome.Extracted = result;
    BatchOutcome.Cancelled = BatchOutcome.Cancelled || CancelRequested;
    return result;
}
