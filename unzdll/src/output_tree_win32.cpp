// The output tree on Windows.  Paths are wide-character, in the \\?\ form:
// names are taken as they are and long paths work.  Every folder below the
// base is held open, without delete sharing, while the batch runs: nothing
// can rename it away and put a junction or a link in its place between the
// check and the write.  A temporary file is opened with no sharing at all,
// which is its lock: a later run can't delete it while it is written.
#include "output_tree.h"

#include "entry_names.h"
#include "folder_index.h"
#include "temp_files.h"
#include "wide_text.h"
#include "win32_files.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace unz {

struct OutputFolder : FolderNode {
    std::wstring path; // \\?\ form, no closing backslash; while held
    HANDLE handle = INVALID_HANDLE_VALUE;

    bool Held() const { return handle != INVALID_HANDLE_VALUE; }

    void Close()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        std::wstring().swap(path); // a path can be 64 KiB: kept only while held
    }
};

namespace {

constexpr DWORD kQuotaExceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED, missing from mingw's headers

bool IsDiskFull(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kQuotaExceeded;
}

// The failure of `doing` with the system's `error`.
Result FailureOf(Doing doing, DWORD error, std::string detail = {})
{
    return Failure(IsDiskFull(error) ? Fault::NoRoom : Fault::Refused, doing, int(error), std::move(detail));
}

// Which file the name is, never through a link; none when it can't be opened.
std::optional<FileIdentity> IdentityOf(const std::wstring& path)
{
    const HANDLE h =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!known)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// 100 ns steps since 1601, and seconds since 1970.
constexpr int64_t kEpochDifference = 11644473600LL;

int64_t UnixTime(const FILETIME& t)
{
    const int64_t ticks = int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return ticks / 10000000 - kEpochDifference;
}

FILETIME FileTime(int64_t unixTime)
{
    const uint64_t ticks = uint64_t(std::max<int64_t>(unixTime + kEpochDifference, 0)) * 10000000u;
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// Opens a folder to hold it.  With `throughLink` false, a junction or
// symbolic link is refused rather than followed.  False when the name is
// not a folder; `error` then says why the system refused.
bool HoldFolder(const std::wstring& path, bool throughLink, HANDLE& held, DWORD& error)
{
    const HANDLE h =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | (throughLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    // The name is asked too, once held: some systems (Wine) open a link's
    // target even when told not to, yet show the link on its name.
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD named = GetFileAttributesW(path.c_str());
    const bool folder = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        (throughLink || (named != INVALID_FILE_ATTRIBUTES &&
                                         !((info.dwFileAttributes | named) & FILE_ATTRIBUTE_REPARSE_POINT)));
    if (!folder) {
        CloseHandle(h);
        error = ERROR_DIRECTORY;
        return false;
    }
    held = h;
    return true;
}

// Deletes the temporary files in the folder that no running extraction
// holds: a writer shares its file with no one, so deleting it fails.
void RemoveStaleTempFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW((folder + L"\\.unz-*.part").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            IsTempName(Narrow(found.cFileName)))
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

struct OutputTree::State {
    OutputFolder root;
    std::optional<FileIdentity> protectedFile;
    FolderIndex<OutputFolder> folders{512};

    // Holds `folder`, making it when missing, from its parent.
    Result Open(OutputFolder& folder);
};

struct PendingFile::State {
    std::wstring folder, final, temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool committed = false;

    void Close()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
};

OutputTree::OutputTree() : state_(std::make_unique<State>())
{
}

OutputTree::~OutputTree()
{
    state_->root.Close(); // the index lets go of the others
}

Result OutputTree::State::Open(OutputFolder& folder)
{
    const std::wstring path = static_cast<const OutputFolder*>(folder.parent)->path + L"\\" + Widen(folder.name);
    HANDLE held = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    if (!HoldFolder(path, false, held, error) && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            folder.swept = true; // new: nothing left behind in it
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            const DWORD refused = GetLastError();
            return FailureOf(Doing::CreatingFolder, refused, PathBelowBase(folder));
        }
        HoldFolder(path, false, held, error);
    }
    if (held == INVALID_HANDLE_VALUE) {
        if (error == ERROR_DIRECTORY) {
            return Failure(Fault::NotAFolder, Doing::OpeningFolder, int(error), PathBelowBase(folder));
        }
        return FailureOf(Doing::OpeningFolder, error, PathBelowBase(folder));
    }
    folder.path = path;
    folder.handle = held;
    return {};
}

Result OutputTree::Open(const std::string& baseFolder)
{
    std::wstring base = LongPath(baseFolder.empty() ? "." : baseFolder);
    while (base.size() > 7 && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    // A missing base folder is made, with its missing parents: the caller
    // chose it.  The root's own prefixes fail harmlessly; one refused for
    // want of room is remembered.
    DWORD full = 0;
    auto make = [&](const std::wstring& path) {
        const DWORD error = CreateDirectoryW(path.c_str(), nullptr) ? 0 : GetLastError();
        if (IsDiskFull(error) && full == 0)
            full = error;
    };
    for (size_t pos = base.find(L'\\', 4); pos != std::wstring::npos; pos = base.find(L'\\', pos + 1))
        make(base.substr(0, pos));
    make(base);
    DWORD error = 0;
    // The base folder is the caller's choice, link or not.
    if (HoldFolder(base, true, state_->root.handle, error)) {
        state_->root.path = base;
        return {};
    }
    if (full != 0) {
        return FailureOf(Doing::CreatingFolder, full, baseFolder);
    }
    return Failure(Fault::Refused, Doing::OpeningFolder, int(error), baseFolder);
}

void OutputTree::Protect(const FileIdentity& file)
{
    state_->protectedFile = file;
}

bool OutputTree::FreeBytes(uint64_t& free) const
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW((state_->root.path + L"\\").c_str(), &available, nullptr, nullptr))
        return false;
    free = available.QuadPart;
    return true;
}

bool OutputTree::FreeFiles(uint64_t&) const
{
    return false; // NTFS counts no files
}

NameProblem OutputTree::Unwritable(const std::vector<std::string>& components, std::string& component)
{
    for (const std::string& c : components)
        if (const NameProblem problem = WindowsNameProblem(c); problem != NameProblem::None) {
            component = c;
            return problem;
        }
    return NameProblem::None;
}

bool OutputTree::MakesLinks()
{
    // Making one needs a privilege most users lack, and a link made by an
    // archive is no file the user asked for.
    return false;
}

Existing OutputTree::Probe(const OutputFolder& folder, const std::string& leaf, int64_t& mtime) const
{
    const std::wstring path = folder.path + L"\\" + Widen(leaf);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return Existing::None;
    mtime = UnixTime(data.ftLastWriteTime);
    // A junction can't be replaced by a file either.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Existing::Folder;
    if (state_->protectedFile && IdentityOf(path) == state_->protectedFile)
        return Existing::Protected;
    return Existing::File;
}

Result OutputTree::Folder(const std::vector<std::string>& components, bool wholePath, const OutputFolder*& folder)
{
    State& s = *state_;
    OutputFolder* at = nullptr;
    Result found = s.folders.Walk(
        s.root, components, wholePath, [&](OutputFolder& f) { return s.Open(f); },
        [](OutputFolder& f) { RemoveStaleTempFiles(f.path); }, at);
    if (found.Ok())
        folder = at;
    return found;
}

bool OutputTree::LinkStaysInside(const std::vector<std::string>&, const std::string&) const
{
    return false; // no links are made here
}

size_t OutputTree::MostFilesAhead(size_t most)
{
    return most; // no files are written ahead here
}

std::unique_ptr<PendingFile> OutputTree::WriteUnnamed(uint32_t, int64_t, const uint8_t*, size_t) const
{
    return nullptr; // a file here is made under a name: the batch writes it
}

PendingFile::PendingFile(const OutputFolder& folder, std::string finalName) : state_(std::make_unique<State>())
{
    Aim(folder, std::move(finalName));
}

void PendingFile::Aim(const OutputFolder& folder, std::string finalName)
{
    state_->folder = folder.path;
    state_->final = folder.path + L"\\" + Widen(finalName);
}

PendingFile::~PendingFile()
{
    State& f = *state_;
    f.Close();
    if (!f.committed && !f.temp.empty())
        DeleteFileW(f.temp.c_str());
}

Result PendingFile::Create(uint32_t /*mode: Windows keeps no Unix mode*/)
{
    State& f = *state_;
    DWORD error = 0;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::wstring name = f.folder + L"\\" + Widen(MakeTempName());
        // Shared with no one while it is written: that is its lock.
        f.handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr); // read too: ReadBack
        if (f.handle != INVALID_HANDLE_VALUE) {
            f.temp = name;
            return {};
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS)
            break;
    }
    return FailureOf(Doing::CreatingFile, error);
}

Result PendingFile::Write(const uint8_t* data, size_t n)
{
    while (n > 0) {
        const DWORD step = DWORD(std::min<size_t>(n, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(state_->handle, data, step, &written, nullptr) || written == 0) {
            const DWORD error = GetLastError();
            return FailureOf(Doing::Writing, error);
        }
        data += written;
        n -= written;
    }
    return {};
}

// Nothing is reserved or mapped here: every file is written as it is
// decoded, and a full disk shows as a failed write.
Result PendingFile::Reserve(uint64_t)
{
    return Failure(Fault::Refused, Doing::Writing, ERROR_NOT_SUPPORTED);
}

Result PendingFile::CheckRoom(uint64_t) const
{
    return Failure(Fault::Refused, Doing::Writing, ERROR_NOT_SUPPORTED);
}

Result PendingFile::Map(uint64_t, uint8_t*& map)
{
    map = nullptr;
    return Failure(Fault::Refused, Doing::Writing, ERROR_NOT_SUPPORTED);
}

void PendingFile::Mapped(uint64_t)
{
}

void PendingFile::Unmap()
{
}

void PendingFile::Cut(uint64_t)
{
}

Result PendingFile::Commit(uint32_t /*mode: Windows keeps no Unix mode*/, int64_t mtime, Replace replace)
{
    State& f = *state_;
    // Finished once: a second call only tries the name again.
    if (f.handle != INVALID_HANDLE_VALUE) {
        const FILETIME written = FileTime(mtime);
        SetFileTime(f.handle, nullptr, nullptr, &written);
        const bool closed = CloseHandle(f.handle);
        f.handle = INVALID_HANDLE_VALUE;
        if (!closed) {
            const DWORD error = GetLastError();
            return FailureOf(Doing::Writing, error);
        }
    }
    // Replaces an older file in one step: until then it stays whole.
    if (!MoveFileExW(f.temp.c_str(), f.final.c_str(), replace == Replace::Yes ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return Failure(Fault::NameTaken, Doing::Placing, int(error));
        return FailureOf(Doing::Placing, error);
    }
    f.committed = true;
    return {};
}

Result PendingFile::CommitLink(const std::string&, Replace)
{
    return Failure(Fault::Refused, Doing::Linking, ERROR_NOT_SUPPORTED); // no links are made here
}

// Read at the offset, then back to the end, where writing goes on.
bool PendingFile::ReadBack(uint64_t offset, uint8_t* data, size_t n) const
{
    LARGE_INTEGER at{}, here{};
    if (!SetFilePointerEx(state_->handle, at, &here, FILE_CURRENT))
        return false;
    bool read = true;
    while (read && n > 0) {
        OVERLAPPED where = AtOffset(offset);
        DWORD got = 0;
        read = ReadFile(state_->handle, data, DWORD(std::min<size_t>(n, 1u << 30)), &got, &where) && got > 0;
        data += got, n -= got, offset += got;
    }
    return SetFilePointerEx(state_->handle, here, nullptr, FILE_BEGIN) && read;
}

} // namespace unz
