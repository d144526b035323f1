#include "Unit1.h"

#include "vcl/dialogs.h"
#include "vcl/disk.h"
#include "unz_text.h"
#include "vcl/sysutils.h"

#include <algorithm>

#include <cfenv>
#include <cmath>

using namespace vcl;

TForm1* Form1 = nullptr;

std::string TrimQuotes(const std::string& s)
{
    const std::string r = Trim(s);
    if (r.empty() || (r[0] != '"' && r[0] != '\''))
        return r;
    // A closing quote goes only when it matches the opening one: any other
    // last character belongs to the path.
    const bool closed = r.size() >= 2 && r.back() == r[0];
    return r.substr(1, r.size() - (closed ? 2 : 1));
}

namespace {

constexpr char kNothingToExtract[] = "There is nothing to extract: the archive holds no files.";

// "N of M files", or "N files" when the library never gave the count.
std::string FilesOf(int64_t n, int64_t count)
{
    return count > 0 ? Format("%d of %d files", {std::min(n, count), count}) : Format("%d files", {n});
}

// The files the library did not put in place, in words; empty when its
// result counts every file it selected.
std::string LeftOutText(const TZipBatchOutcome& outcome)
{
    const int64_t missing = std::max<int64_t>(outcome.Selected - outcome.Extracted, outcome.Skipped);
    if (outcome.Selected > 0 && missing > 0)
        return FilesOf(missing, outcome.Selected) +
               " could not be extracted (damaged, locked by a password, or not writable).";
    if (outcome.Selected > 0 && outcome.Extracted == outcome.Selected)
        return std::string();
    if (outcome.Selected > 0)
        return Format("Not every file could be extracted: the unzip library reported %d extracted of %d.",
                      {int64_t(outcome.Extracted), outcome.Selected});
    return "Not every file could be extracted: the unzip library did not say how many there were.";
}

// What a batch that ended short left undone: the files left out, and the
// damaged ones kept at the user's word, which are extracted but not sound.
std::string ShortfallText(const TZipBatchOutcome& outcome)
{
    const std::string leftOut = LeftOutText(outcome);
    if (outcome.KeptDamaged == 0)
        return leftOut.empty() ? "Not every file could be extracted." : leftOut;
    const std::string damaged = FilesOf(outcome.KeptDamaged, outcome.Selected) +
                                " may be damaged (CRC error); they were kept as they came out.";
    return leftOut.empty() ? damaged : leftOut + "\r" + damaged;
}

// Why a full destination is full: it holds no more files, or it lacks
// bytes.  Free bytes are named only when they are fewer than needed.
std::string WhatRanOut(const TFreeRoom& room, int64_t needed)
{
    if (room.files == 0)
        return "The destination cannot hold more files.";
    if (room.bytes >= 0 && room.bytes < needed)
        return Format("It needs %d bytes, but only %d bytes are free.", {needed, room.bytes});
    return Format("It needs %d bytes.", {needed});
}

TFont Tahoma(int height, TColor color, bool bold)
{
    TFont f;
    f.Charset = THAI_CHARSET;
    f.Color = color;
    f.Height = height;
    f.Name = "Tahoma";
    f.Bold = bold;
    return f;
}

} // namespace

// The window description, in code: components in declaration order.
TForm1::TForm1(TComponent* owner) : TForm(owner)
{
    SetLeft(576);
    SetTop(258);
    SetClientWidth(327);
    SetClientHeight(75);
    SetBorderIcons(0);
    SetBorderStyle(bsDialog);
    SetCaption("Velmora extract tool helper");
    SetColor(clBtnFace);
    SetFont(Tahoma(-13, clBlue, true));
    SetPosition(poScreenCenter);
    OnCreate = [this](TObject* sender) { FormCreate(sender); };

    tmr1 = new TTimer(this);
    tmr1->OnTimer = [this](TObject* sender) { tmr1Timer(sender); };

    zpExtractor1 = new TZip(this);
    zpExtractor1->ShowProgressDialog = false;
    zpExtractor1->OnZEDBeginFileEvent = [this](TObject* s, const std::string& n, int64_t a, int64_t b, int64_t c) {
        zpExtractor1ZEDBeginFileEvent(s, n, a, b, c);
    };
    zpExtractor1->OnZEDProgressEvent = [this](TObject* s, const std::string& n, int64_t a, int64_t b) {
        zpExtractor1ZEDProgressEvent(s, n, a, b);
    };
    zpExtractor1->OnZEDEndBatchEvent = [this](TObject* s, int64_t a, int64_t b, int64_t c) {
        zpExtractor1ZEDEndBatchEvent(s, a, b, c);
    };

    pb1 = new TProgressBar(this);
    pb1->SetBounds(12, 28, 297, 17);

    lbl1 = new TLabel(this);
    lbl1->SetBounds(12, 8, 113, 16);
    lbl1->SetFont(Tahoma(-13, clBlack, true));
    lbl1->SetCaption("Extracting file .....");

    // The file name: as wide as the bar, a long one shortened in the middle
    // so that the window never outgrows the screen.
    lbl2 = new TLabel(this);
    lbl2->SetAutoSize(false);
    lbl2->SetEllipsisPosition(epPathEllipsis);
    lbl2->SetBounds(12, 52, 297, 16);
    lbl2->SetFont(Tahoma(-12, clBlue, false));
    lbl2->SetCaption("lbl2");

    atdtrls1 = new TAutoDateRelease(this);
    atdtrls1->SetLastRelease("5/10/2012 13:50:02"); // stored text: no effect
    atdtrls1->SetShowFormat(dtf_All);
}

void TForm1::FormCreate(TObject*)
{
    SetCaption("Velmora extract tool... " + atdtrls1->LastRelease());
    lbl2->SetCaption("");
}

void TForm1::FailAndClose(const std::string& message, TRunStatus status)
{
    Application->MessageBox(message, Application->Title, MB_OK | MB_ICONERROR);
    FRunStatus = status;
    Close();
}

void TForm1::tmr1Timer(TObject*)
{
    tmr1->SetEnabled(false);
    const std::string mode = TrimQuotes(ParamStr(1));
    FDestination = TrimQuotes(ParamStr(2));
    FSourceFile = TrimQuotes(ParamStr(3));
    FExecuteFile = TrimQuotes(ParamStr(4));

    if (mode == "-debug") {
        std::string all;
        for (int i = 0; i <= ParamCount(); ++i)
            all += ParamStr(i) + "\r";
        ShowMessage(all);
        MessageDlg("Extracting  debug mode\rSource: " + FSourceFile + "\rDestination: " + FDestination +
                       "\rExecute: " + FExecuteFile,
                   mtInformation, mbOK, 0);
    }
    if (!FileExists(FSourceFile)) {
        MessageDlg("Invalid source file >> \"" + FSourceFile + "\"", mtError, mbOK, 0);
        FRunStatus = rsArchiveMissing;
        Close();
        return;
    }
    if (!MeasureSource() || !MakeDestination())
        return;
    if (mode == "-debug")
        ShowMessage("Extract File: >> " + FSourceFile + "\r" + "To: >> " + FDestination);
    // Every path is made absolute once, from the folder the program was
    // started in, before Extract changes the current folder.  A relative
    // program is one of the extracted files, so it is taken from the
    // destination.
    FSourceFile = ExpandFileName(FSourceFile);
    FDestination = ExpandFileName(FDestination);
    if (!FExecuteFile.empty() && IsRelativePath(FExecuteFile))
        FExecuteFile = ExpandFileName(IncludeTrailingPathDelimiter(FDestination) + FExecuteFile);

    try {
        zpExtractor1->SetArchivePath(FSourceFile);
        if (zpExtractor1->FileInfoList.empty()) {
            KeepAndSay(kNothingToExtract, rsNothingExtracted);
            return;
        }
        zpExtractor1->ExtractDir = FDestination;
        zpExtractor1->ExtractFlags = 0;
        FinishRun(zpExtractor1->Extract());
    } catch (const std::exception& e) {
        FailAndClose(e.what());
    }
}

bool TForm1::MeasureSource()
{
    const TArchiveMeasure measure = MeasureArchive(FSourceFile);
    if (measure.kind == akNotAFile) {
        FailAndClose("\"" + UnzEscapeControls(FSourceFile) + "\" is not a file.");
        return false;
    }
    // One that can't be opened now is refused by the component, which
    // says why.
    FSourceSize = measure.size;
    return true;
}

bool TForm1::MakeDestination()
{
    try {
        if (DirectoryExists(FDestination) || ForceDirectories(FDestination))
            return true;
    } catch (const Exception& e) {
        // Shown as every exception that escapes a handler is, full stop
        // appended; then the window closes, having no close button.
        Application->HandleException(e);
        FRunStatus = rsFailed;
        Close();
        return false;
    }
    KeepAndSay("The destination folder \"" + UnzEscapeControls(FDestination) + "\" could not be created.", rsFailed);
    return false;
}

void TForm1::KeepAndSay(const std::string& why, TRunStatus status)
{
    FailAndClose(why + "\rThe archive \"" + UnzEscapeControls(FSourceFile) + "\" is kept and no program was started.",
                 status);
}

void TForm1::FinishRun(int32_t extracted)
{
    const TZipBatchOutcome& outcome = zpExtractor1->BatchOutcome;
    if (Application->Interrupted()) {
        FRunStatus = rsCancelled; // asked to end: no box to wait on
        Close();
        return;
    }
    const bool quiet = extracted == 0 && !outcome.Cancelled && !outcome.ErrorReported();
    if (quiet && !outcome.Handed) {
        // The component refused the batch and said why.
        FRunStatus = rsNothingExtracted;
        Close();
        return;
    }
    if (quiet && outcome.Ended && outcome.Selected == 0 && outcome.Skipped == 0) {
        KeepAndSay(kNothingToExtract, rsNothingExtracted); // folders only
        return;
    }
    if (!outcome.Complete()) {
        std::string why;
        const TRunStatus status = IncompleteReason(outcome, why);
        KeepAndSay(why, status);
        return;
    }
    bool opened = false;
    if (FileExists(FExecuteFile)) {
        const HINSTANCE r =
            ShellExecuteA(reinterpret_cast<HWND>(Handle()), "open", FExecuteFile.c_str(), "", nullptr, SW_SHOW);
        opened = reinterpret_cast<intptr_t>(r) > 32;
        if (!opened)
            Application->MessageBox("\"" + UnzEscapeControls(FExecuteFile) + "\" could not be opened.",
                                    Application->Title, MB_OK | MB_ICONWARNING);
    } else {
        MessageDlg("No Execute file ...." +
                       (FExecuteFile.empty() ? std::string() : " \"" + UnzEscapeControls(FExecuteFile) + "\""),
                   mtWarning, mbOK, 0);
    }
    try {
        DeleteFile(FSourceFile);
    } catch (...) {
    }
    FRunStatus = opened ? rsDone : rsNotOpened;
    Close();
}

TRunStatus TForm1::IncompleteReason(const TZipBatchOutcome& outcome, std::string& why) const
{
    const std::string reason = UnzEscapeControls(outcome.Reason);
    if (outcome.Cancelled) {
        why = "The extraction was cancelled.";
        return rsCancelled;
    }
    if (outcome.DiskFull()) {
        why =
            Format("There is not enough space in \"%s\" to extract the archive.\r", {UnzEscapeControls(FDestination)}) +
            WhatRanOut(FreeRoomIn(FDestination), zpExtractor1->UncompressedSize());
        return rsNoSpace;
    }
    if (outcome.Unreadable()) {
        why = "The archive could not be read: " + reason;
        return rsUnreadable;
    }
    if (outcome.Skipped > 0 || outcome.KeptDamaged > 0 || (outcome.Ended && !outcome.ErrorReported())) {
        why = ShortfallText(outcome);
        return rsSkipped;
    }
    why = reason.empty() ? "The files could not be extracted, and the unzip library did not say why."
                         : "The files could not be extracted: " + reason;
    return rsFailed;
}

void TForm1::zpExtractor1ZEDProgressEvent(TObject*, const std::string& Filename, int64_t BytesDone, int64_t TotalBytes)
{
    FBytesDone += BytesDone;
    lbl2->SetCaption(UnzEscapeControls(Filename));
    // The bytes counted are the ones written: the batch's uncompressed total
    // measures them, once the library has said it; till then the archive's
    // size stands in.
    const int64_t whole = TotalBytes > 0 ? TotalBytes : FSourceSize;
    if (whole == 0)
        return; // no size to measure against
    const int64_t p = FBytesDone * 100;
    const long double q = static_cast<long double>(p) / static_cast<long double>(whole);
    // Round to nearest, ties to even, as the floating-point unit does.
    const long double clamped = std::fmax(std::fmin(q, 4.0e18L), -4.0e18L);
    const int64_t rounded = std::llrint(clamped);
    pb1->SetPosition(int32_t(uint32_t(uint64_t(rounded))));
}

// The end of the batch is where the library stops talking; whether it
// extracted everything is only known when Extract returns (FinishRun).
void TForm1::zpExtractor1ZEDEndBatchEvent(TObject*, int64_t, int64_t, int64_t)
{
}

void TForm1::zpExtractor1ZEDBeginFileEvent(TObject*, const std::string&, int64_t, int64_t, int64_t)
{
}
