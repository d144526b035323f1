/*
 * Fills the one record `cb_` anew for each report and hands it to CallbackProc; a -1 sets
 * `cancelled_`, which nothing here clears, so later reports are dropped unsent. Skip, Refuse and
 * Produced go through Call, while Deliver fills the record itself, as its bytes are raw data, not
 * text. The callback may answer in that same record, so Ask copies the answer out before another
 * report reuses it.
 */
#include "caller.h"

#include "text_encoding.h"
#include "unz_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace unz {

bool Caller::Call(uint32_t action, uint32_t value, const std::string& text, uint32_t flag)
{
    if (cancelled_)
        return false;
    // Clears the fields before TextBuffer, so no earlier answer stays in them.
    std::memset(&cb_, 0, offsetof(TUnzCallbackRecord, TextBuffer));
    cb_.CallerRef = record_.CallerRef;
    cb_.ActionCode = action;
    cb_.ValueWord = value;
    cb_.FlagWord = flag;
    // A name may hold a NUL, which would end the caller's C string.
    const std::string shown = Utf8ToCaller(UnzEscapeNul(text));
    UnzSetText(&cb_, shown.data(), shown.size());
    if (record_.CallbackProc(&cb_) == -1)
        cancelled_ = true;
    return !cancelled_;
}

std::optional<Caller::Answer> Caller::Ask(uint32_t action, uint32_t value, const std::string& text, uint32_t flag)
{
    if (!Call(action, value, text, flag))
        return std::nullopt;
    // strnlen stops at the buffer's end should the answer have no NUL.
    return Answer{cb_.ValueWord, cb_.FlagWord,
                  std::string(cb_.TextBuffer, strnlen(cb_.TextBuffer, sizeof cb_.TextBuffer))};
}

bool Caller::Skip(const std::string& name, uint32_t reason, const std::string& why, uint32_t kind)
{
    // A cancel during the message keeps the second report from being sent.
    return Message(kind, "skipping \"" + name + "\": " + why) && Call(UNZ_ACTION_SKIPPED, reason, name);
}

int32_t Caller::Refuse(const std::string& why, uint32_t kind)
{
    Message(kind, why);
    return 0;
}

bool Caller::Produced(size_t n, bool flush)
{
    unreported_ += n;
    // With no flush, 200000 bytes are held back; 200000 more pass 262144 and report 400000.
    if (unreported_ > 0 && (flush || unreported_ >= kProgressStep)) {
        const uint64_t done = unreported_;
        unreported_ = 0;
        return Call(UNZ_ACTION_PROGRESS, Clamp32(done));
    }
    return true;
}

bool Caller::Deliver(const uint8_t* p, size_t n)
{
    while (n > 0 && !cancelled_) {
        const size_t piece = std::min(n, sizeof cb_.TextBuffer);
        std::memset(&cb_, 0, offsetof(TUnzCallbackRecord, TextBuffer));
        cb_.CallerRef = record_.CallerRef;
        cb_.ActionCode = UNZ_ACTION_DATA;
        // No NUL is added, so this count alone tells where the piece ends.
        cb_.ValueWord = uint32_t(piece);
        std::memcpy(cb_.TextBuffer, p, piece);
        if (record_.CallbackProc(&cb_) == -1)
            cancelled_ = true;
        p += piece;
        n -= piece;
    }
    return !cancelled_;
}

void SayBrokenOff(const TUnzCallRecord& record, TUnzCallbackRecord& said, const char* cause)
{
    std::memset(&said, 0, sizeof said);
    said.CallerRef = record.CallerRef;
    said.ActionCode = UNZ_ACTION_MESSAGE;
    said.ValueWord = UNZ_MSG_ERROR;
    // snprintf cuts a long text to fit and still terminates it.
    std::snprintf(said.TextBuffer, sizeof said.TextBuffer,
                  "\"%s\" could not be extracted: the unzip library failed (%s)", record.ArchiveName, cause);
    record.CallbackProc(&said);
}

} // namespace unz
