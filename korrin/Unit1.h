// TForm1: the launcher's window and its one run, from the command line to
// closing.
#pragma once

#include "AutoRelease.h"
#include "Zip.h"
#include "vcl/forms.h"

#include <cstdint>
#include <string>

// The text with blanks trimmed and one pair of quotes (" or ') taken off:
// a leading quote goes, and the last character with it only when it is
// the same quote.
std::string TrimQuotes(const std::string& s);

// How the run ended, the process's exit status.  Only rsDone and
// rsNotOpened mean every file was extracted (and the archive deleted); on
// every other status the archive is kept and no program was started.
enum TRunStatus : int {
    rsDone = 0, // every file extracted, the program opened
    rsArchiveMissing = 1,
    rsFailed = 2,           // not a zip archive, unreadable drive, no library, no destination
    rsNothingExtracted = 3, // the archive holds no files, or the component refused it
    rsNotOpened = 4,        // every file extracted, but the program was not opened
    rsSkipped = 5,          // files damaged or skipped
    rsNoSpace = 6,          // not enough free space in the destination
    rsUnreadable = 7,       // the unzip library could not read the archive
    rsCancelled = 80,       // cancelled: a question, a signal or the window closed
};

class TForm1 : public vcl::TForm {
public:
    explicit TForm1(vcl::TComponent* owner);

    vcl::TTimer* tmr1;
    TZip* zpExtractor1;
    vcl::TProgressBar* pb1;
    vcl::TLabel* lbl1;
    vcl::TLabel* lbl2;
    TAutoDateRelease* atdtrls1;

    void tmr1Timer(vcl::TObject* Sender);
    void FormCreate(vcl::TObject* Sender);
    void zpExtractor1ZEDProgressEvent(vcl::TObject* Sender, const std::string& Filename, int64_t BytesDone,
                                      int64_t TotalBytes);
    void zpExtractor1ZEDEndBatchEvent(vcl::TObject* Sender, int64_t SkippedCount, int64_t BatchCount,
                                      int64_t TotalBytesInBatch);
    void zpExtractor1ZEDBeginFileEvent(vcl::TObject* Sender, const std::string& Filename, int64_t FileSize,
                                       int64_t BatchCount, int64_t TotalBytesInBatch);

    TRunStatus RunStatus() const { return FRunStatus; }
    int64_t SourceSize() const { return FSourceSize; }
    int64_t BytesDone() const { return FBytesDone; }

private:
    // Shows an error that ended the run, captioned with the title, then
    // closes: a window without a close button must not stay behind.
    void FailAndClose(const std::string& message, TRunStatus status = rsFailed);
    // Says why the run ends with the archive kept and no program started.
    void KeepAndSay(const std::string& why, TRunStatus status);
    // The archive's length in FSourceSize (-1 when it can't be opened);
    // false when the run ends here, at what is no file.
    bool MeasureSource();
    // The destination, created when missing; false when the run ends here.
    bool MakeDestination();
    // After Extract: opens the program and deletes the archive when every
    // file was extracted, otherwise keeps both and says why.
    void FinishRun(int32_t extracted);
    // Why an incomplete batch failed, in plain words, and its status.
    TRunStatus IncompleteReason(const TZipBatchOutcome& outcome, std::string& why) const;

    std::string FSourceFile;
    std::string FExecuteFile;
    std::string FDestination;
    int64_t FBytesDone = 0;
    int64_t FSourceSize = 0;
    TRunStatus FRunStatus = rsCancelled; // until the run says otherwise
};

extern TForm1* Form1;
