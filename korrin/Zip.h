// TZip: a non-visual component that unpacks a zip archive through the
// unzip library (UnzDll), with its events, questions and progress dialog.
//
// Use: assign ArchivePath (checks the drive, reads the central directory),
// then ExtractDir, ExtractFlags (and where wanted DllDirectory, Password,
// FileSpecs, TraceEnabled), then call Extract.  The events fire during
// Extract, on the calling thread.  Errors are ZipException.
#pragma once

#include "unzdll.h"
#include "vcl/classes.h"
#include "vcl/forms.h"
#include "zip_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZipException : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

using TZEDBeginFileEvent = std::function<void(vcl::TObject* Sender, const std::string& Filename, int64_t FileSize,
                                              int64_t BatchCount, int64_t TotalBytesInBatch)>;
using TProgressEvent =
    std::function<void(vcl::TObject* Sender, const std::string& Filename, int64_t BytesDone, int64_t TotalBytes)>;
using TZEDEndBatchEvent =
    std::function<void(vcl::TObject* Sender, int64_t SkippedCount, int64_t BatchCount, int64_t TotalBytesInBatch)>;
using vcl::TNotifyEvent;

// The end-of-central-directory record: its 22 fixed bytes as stored (disk
// numbers it saturates taken from the zip64 end record), the comment, and
// where the record was found (-1 when none was read).
struct TEOCHInfo {
    uint32_t EndSignature = 0;
    uint16_t ThisDisk = 0;
    uint16_t CDStartDisk = 0;
    uint16_t ThisDiskEntries = 0;
    uint16_t TotalEntries = 0;
    uint32_t CDSize = 0;
    uint32_t CDOffset = 0;
    uint16_t CommentLength = 0;
    std::string ArchiveComment;
    int64_t RecordPosition = -1;

    // From and to the record's ziprec::kEndRecordSize bytes.
    void FromBytes(const uint8_t* raw);
    void ToBytes(uint8_t* raw) const;
};

// One central directory entry: the 46 fixed header bytes as stored, then
// what follows them.
struct TFileInfo {
    uint8_t CentralHeader[ziprec::kCentralHeaderSize] = {};
    uint8_t Encrypted = 0;
    std::string FileName; // '/' turned into '\'
    std::string ExtraField;
    std::string FileComment;
};

class TZip;

// Bits of TZip::ExtractFlags.  They decide how the library's overwrite
// question is answered and which reserved words of the call record the
// component marks with -1 (the library ignores those words; see
// unzdll.h).  Reserved60 is marked when none of the first three bits is
// set; bits 5 to 7 do nothing.
//
// The question is answered without asking: an existing file is replaced
// when it is older than the archived one, kept otherwise.  Marks
// Reserved48.
constexpr uint8_t kExtractReplaceOlder = 0x01;
// The same answers; marks Reserved52 when kExtractReplaceOlder is clear.
constexpr uint8_t kExtractReplaceOlderMark52 = 0x02;
// No effect on the answers; marks Reserved28 when neither bit above is set.
constexpr uint8_t kExtractMark28 = 0x04;
// With neither of the first two bits the user is asked; with none of the
// three every existing file is replaced without asking.
constexpr uint8_t kExtractAskOverwrite = 0x08;
// Marks Reserved56.
constexpr uint8_t kExtractMark56 = 0x10;
// Either of the bits that answer without asking.
constexpr uint8_t kExtractOlderWithoutAsking = kExtractReplaceOlder | kExtractReplaceOlderMark52;

// What the library reported about the last batch, folded by unzdll.h's
// UnzFoldReport, and what only the component knows.  Complete() is the one
// rule for success: the library said the batch ended, it selected files,
// none was skipped (a file kept at the overwrite question included) or
// kept damaged, nothing was refused or cancelled, and its result counts
// every one of them.  A library that refuses a batch with or without an
// end-of-batch report fails it just the same.
struct TZipBatchOutcome : TUnzOutcome {
    TZipBatchOutcome() : TUnzOutcome(UnzNewOutcome()) {}

    bool Handed = false;    // the batch went to the library (else the component refused it)
    bool Cancelled = false; // stopped from this side (a question, the program ending)
    std::string Reason;     // the library's first message of class error or above, to show

    // A message of class error or above came.
    bool ErrorReported() const { return WorstMessage >= UNZ_MSG_ERROR; }
    // A disk-full message or skip came.
    bool DiskFull() const { return WorstMessage == UNZ_MSG_DISK_FULL || SkippedFor[UNZ_SKIP_DISK_FULL] > 0; }
    // The archive could not be opened or read as a zip archive (unless a
    // full disk, the graver message, came too).
    bool Unreadable() const { return WorstMessage == UNZ_MSG_INVALID_ARCHIVE || WorstMessage == UNZ_MSG_NO_ARCHIVE; }
    bool Complete() const
    {
        return Ended && !Cancelled && Selected > 0 && Skipped == 0 && KeptDamaged == 0 && Extracted == Selected &&
               !ErrorReported();
    }
};

// The progress dialog Extract shows while the library runs.
class TProgressForm : public vcl::TCustomForm {
public:
    explicit TProgressForm(TZip* owner);
    // Over the main window, or in the middle of the work area without one:
    // from where the windows really are and the dialog's real size, so it
    // is called once the dialog is shown.
    void PlaceOnScreen();
    void SetMessageText(const std::string& text);
    void SetProgressMax(int value);
    void SetProgressPosition(int value);
    void CancelClick(vcl::TObject* Sender);

    TZip* OwnerZip;
    vcl::TLabel* MessageLabel;
    vcl::TButton* CancelButton;
    vcl::TProgressBar* ProgressBar;
};

// Moves a window to the centre of the desktop's work area.
void CentreInWorkArea(HWND window);

class TZip : public vcl::TComponent {
public:
    explicit TZip(vcl::TComponent* owner);
    ~TZip() override;

    const std::string& ArchivePath() const { return archivePath_; }
    // Selects an archive: resets the component, checks the drive, creates an
    // empty archive when no file is there, reads the central directory.  A
    // relative path is made absolute from the current folder.
    void SetArchivePath(const std::string& path);

    std::string Password;
    std::string DllDirectory;
    bool OemNames = false;
    std::vector<std::unique_ptr<TFileInfo>> FileInfoList;
    vcl::TStringList FileSpecs;
    TEOCHInfo EOCH;
    bool CancelRequested = false;
    bool ShowProgressDialog = true;
    TNotifyEvent OnContentsChanged;
    float ProgressScale = 0.0f;
    TProgressForm* ProgressForm = nullptr;
    bool TraceEnabled = false;
    std::unique_ptr<vcl::TFileStream> TraceStream;
    std::string CurrentFileName;
    int64_t BatchFileCount = 0;
    int64_t BatchTotalBytes = 0;
    int64_t BatchBytesDone = 0;
    int64_t BatchSkipped = 0;
    std::string ExtractDir;
    uint8_t ExtractFlags = kExtractReplaceOlder; // kExtract... bits
    TZEDBeginFileEvent OnZEDBeginFileEvent;
    TProgressEvent OnZEDProgressEvent;
    TZEDEndBatchEvent OnZEDEndBatchEvent;
    // Filled during Extract; reset when it starts.
    TZipBatchOutcome BatchOutcome;
    TProgressEvent OnMergeProgress; // part of the interface; never raised
    TProgressEvent OnSpanProgress;  // part of the interface; never raised

    // 0 when nothing was handed to the library, else UnzDllExec's result.
    // Relative paths are taken from the current folder at the call, before
    // Extract makes the extraction folder current.
    int32_t Extract();
    // The uncompressed bytes of the archive's files, from its directory.
    int64_t UncompressedSize() const;
    bool LoadUnzDll();
    void UnloadUnzDll();
    void ClearFileInfo();
    void ReadDirectory();

    // The library's callback: the TZip is the record's CallerRef.
    static int32_t UNZ_CALL UnzCallback(TUnzCallbackRecord* record);

private:
    int64_t FindEndOfCentralDir(vcl::TFileStream& stream);
    bool ReadCentralEntries(std::unique_ptr<vcl::TFileStream>& stream);
    // Takes the zip64 end record's counts and the directory's place, when
    // the archive has one.
    void ReadZip64End(vcl::TFileStream& stream);
    // An archive's name or comment in the program's code page (the ANSI
    // code page on Windows, UTF-8 on POSIX): converted from the OEM code
    // page when OemNames says so, else as stored.
    std::string OemTextToProgramCodePage(const std::string& text) const;
    // The common form of the call record and the words ExtractFlags marks.
    void InitCallRecord(TUnzCallRecord& record);
    void HandleAction(TUnzCallbackRecord& record);
    // Keeps the first message of class error or above, to show.
    void NoteReason(uint32_t kind, const std::string& text);
    void AskPassword(TUnzCallbackRecord& record);
    void AskDamaged(TUnzCallbackRecord& record);
    void AskOverwrite(TUnzCallbackRecord& record);
    bool DialogInUse() const { return ShowProgressDialog && ProgressForm; }
    void HideDialog();
    void ShowDialogAgain();

    std::string archivePath_;
    // Entries the central directory announces; the zip64 end record raises
    // it past the 16-bit count of TEOCHInfo.
    int64_t totalEntries_ = 0;
    // Where the central directory starts, when a zip64 end record gave it.
    int64_t zip64DirStart_ = -1;
};

// ---- Disk utilities ----

// The text with one path delimiter appended unless empty or already there.
std::string WithTrailingPathDelimiter(const std::string& text);
UINT DriveTypeOfPath(const std::string& path);
bool ReadVolumeLabel(const std::string& drive, std::string& label);
int DiskNumberFromLabel(const std::string& archivePath);
bool AskForDisk(const std::string& archivePath, int diskNumber);
std::string SlashesToBackslashes(const std::string& name);
