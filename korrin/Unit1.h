// TForm1: the launcher's window and its one run, from the command line to
// closing.
#pragma once

#include "AutoRelease.h"
#include "Zip.h"
#include "vcl/forms.h"

#include <cstdint>
#include <string>

// The text with blanks trimmed and one pair of quotes (" or ') taken off:
// a leading quote drops the first and the last character.
std::string TrimQuotes(const std::string& s);

// How the run ended, the process's exit status.
enum TRunStatus : int {
    rsDone = 0,             // the batch ended and the program was opened
    rsArchiveMissing = 1,
    rsFailed = 2,           // invalid archive, unreadable drive, no library, no destination
    rsNothingExtracted = 3, // Extract handed nothing over, or the batch was cancelled
    rsNotOpened = 4,        // the batch ended but the program was not opened
    rsSkipped = 5,          // the batch ended with files skipped; the archive is kept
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
    void zpExtractor1ZEDProgressEvent(vcl::TObject* Sender, const std::string& Filename,
                                      int64_t BytesDone, int64_t TotalBytes);
    void zpExtractor1ZEDEndBatchEvent(vcl::TObject* Sender, int64_t SkippedCount, int64_t BatchCount,
                                      int64_t TotalBytesInBatch);
    void zpExtractor1ZEDBeginFileEvent(vcl::TObject* Sender, const std::string& Filename,
                                       int64_t FileSize, int64_t BatchCount, int64_t TotalBytesInBatch);

    TRunStatus RunStatus() const { return FRunStatus; }
    int64_t SourceSize() const { return FSourceSize; }
    int64_t BytesDone() const { return FBytesDone; }

private:
    // Shows an error that ended the run, captioned with the title, then
    // closes: a window without a close button must not stay behind.
    void FailAndClose(const std::string& message);

    std::string FSourceFile;
    std::string FExecuteFile;
    std::string FDestination;
    int64_t FBytesDone = 0;
    int64_t FSourceSize = 0;
    bool FBatchEnded = false;
    TRunStatus FRunStatus = rsNothingExtracted;
};

extern TForm1* Form1;
