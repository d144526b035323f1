// UnzCallback: the library's reports turned into events, questions, dialog
// updates and trace lines.
#include "Zip.h"

#include "ZipStrings.h"
#include "vcl/dialogs.h"
#include "vcl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vcl;

namespace {

// The record's text up to its NUL, at most `limit` characters.
std::string Text(const TUnzCallbackRecord& r, size_t limit = UNZ_TEXT_BUFFER_SIZE)
{
    return std::string(r.TextBuffer, strnlen(r.TextBuffer, std::min<size_t>(limit, sizeof r.TextBuffer)));
}

constexpr size_t kNameLimit = 512;

} // namespace

int32_t UNZ_CALL TZip::UnzCallback(TUnzCallbackRecord* record)
{
    auto* zip = static_cast<TZip*>(record->CallerRef);
    // A program that is ending stops the library too.
    if (Application->Terminated() && !zip->CancelRequested)
        zip->CancelRequested = true;
    // A report that comes after a cancel changes nothing.
    const bool acting = !zip->CancelRequested;
    if (acting) {
        // An exception from an event handler must not cross the library:
        // it is shown like any other that escapes a handler.
        Application->Guard([&] { zip->HandleAction(*record); });
    }
    const int32_t result = zip->CancelRequested ? -1 : 0;
    if (acting)
        UnzFoldReport(&zip->BatchOutcome, record, result);
    Application->ProcessMessages();
    return result;
}

void TZip::HideDialog()
{
    if (DialogInUse())
        ProgressForm->Hide();
}

void TZip::ShowDialogAgain()
{
    if (DialogInUse() && !CancelRequested)
        ProgressForm->Show();
}

void TZip::HandleAction(TUnzCallbackRecord& r)
{
    const int64_t value = int64_t(uint64_t(r.ValueWord)); // widened without sign
    switch (r.ActionCode) {
    case UNZ_ACTION_BEGIN_FILE:
        CurrentFileName = Text(r, kNameLimit);
        if (OnZEDBeginFileEvent)
            OnZEDBeginFileEvent(this, CurrentFileName, value, BatchFileCount, BatchTotalBytes);
        if (DialogInUse())
            ProgressForm->SetMessageText(CurrentFileName);
        break;
    case UNZ_ACTION_PROGRESS:
        BatchBytesDone += value;
        if (OnZEDProgressEvent)
            OnZEDProgressEvent(this, CurrentFileName, value, BatchTotalBytes);
        if (DialogInUse())
            ProgressForm->SetProgressPosition(int32_t(std::trunc(double(BatchBytesDone) * double(ProgressScale))));
        break;
    case UNZ_ACTION_END_BATCH:
        if (OnZEDEndBatchEvent)
            OnZEDEndBatchEvent(this, BatchSkipped, BatchFileCount, BatchTotalBytes);
        HideDialog();
        break;
    case UNZ_ACTION_MESSAGE:
        NoteReason(r.ValueWord, Text(r, kNameLimit));
        if (TraceStream) {
            const std::string line = Text(r, kNameLimit);
            if (!line.empty()) {
                TraceStream->WriteBuffer(line.data(), int(line.size()));
                TraceStream->WriteBuffer("\r\n", 2);
            }
        }
        break;
    case UNZ_ACTION_FILE_COUNT: BatchFileCount = value; break;
    case UNZ_ACTION_BYTE_COUNT:
        // The word stops at 0xFFFFFFFF: past 4 GiB the directory knows the
        // total better (it may count files not selected: the bar then
        // stays short of full, never beyond it).
        BatchTotalBytes = r.ValueWord == 0xFFFFFFFFu ? std::max(value, UncompressedSize()) : value;
        BatchBytesDone = 0;
        BatchSkipped = 0;
        ProgressScale = BatchTotalBytes == 0 ? 1.0f : float(65535.0 / double(BatchTotalBytes));
        if (DialogInUse())
            ProgressForm->SetProgressMax(65535);
        break;
    case UNZ_ACTION_PASSWORD: AskPassword(r); break;
    case UNZ_ACTION_CRC_ERROR: AskDamaged(r); break;
    case UNZ_ACTION_OVERWRITE: AskOverwrite(r); break;
    case UNZ_ACTION_SKIPPED: ++BatchSkipped; break;
    default: // 0, 7 and unknown codes: nothing
        break;
    }
}

void TZip::NoteReason(uint32_t kind, const std::string& text)
{
    if (kind >= UNZ_MSG_ERROR && BatchOutcome.Reason.empty())
        BatchOutcome.Reason = text;
}

void TZip::AskPassword(TUnzCallbackRecord& r)
{
    HideDialog();
    const std::string prompt =
        r.ValueWord == 3 ? Format(ZipString(SZipNewPassword), {Text(r)}) : ZipString(SZipPasswordRetry);
    const std::string answer = PasswordBox(Application->Title, prompt);
    if (!answer.empty()) {
        UnzSetText(&r, answer.data(), answer.size()); // a longer one is cut to fit
        r.FlagWord = 1;
        if (r.ValueWord > 0)
            --r.ValueWord;
    } else {
        if (Application->MessageBox(ZipString(SZipNoPassword), Application->Title, MB_YESNO | MB_ICONQUESTION) != IDYES)
            CancelRequested = true;
        r.FlagWord = 0;
        r.ValueWord = 0;
    }
    ShowDialogAgain();
}

void TZip::AskDamaged(TUnzCallbackRecord& r)
{
    HideDialog();
    switch (Application->MessageBox(Format(ZipString(SZipCrcError), {Text(r)}), Application->Title,
                                    MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)) {
    case IDYES: r.FlagWord = 1; break;
    case IDNO: r.FlagWord = 0; break;
    default: CancelRequested = true; break; // the flag stays as it was
    }
    ShowDialogAgain();
}

void TZip::AskOverwrite(TUnzCallbackRecord& r)
{
    if ((ExtractFlags & (kExtractOlderWithoutAsking | kExtractAskOverwrite)) == 0) {
        r.ValueWord = 1;
        return;
    }
    if (ExtractFlags & kExtractOlderWithoutAsking) {
        r.ValueWord = r.FlagWord & 1;
        return;
    }
    HideDialog();
    const bool older = (r.FlagWord & 1) != 0;
    const int answer =
        older ? Application->MessageBox(Format(ZipString(SZipOverwriteOlder), {Text(r)}), Application->Title,
                                        MB_YESNOCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON1)
              : Application->MessageBox(Format(ZipString(SZipOverwriteNewer), {Text(r)}), Application->Title,
                                        MB_YESNOCANCEL | MB_ICONSTOP | MB_DEFBUTTON2);
    if (answer == IDYES) {
        r.ValueWord = 1;
    } else {
        r.ValueWord = 0;
        if (answer != IDNO)
            CancelRequested = true;
    }
    ShowDialogAgain();
}
