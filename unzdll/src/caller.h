// The caller's side of a batch: every report, question and message goes
// through here, to the callback of its call record, in the order the batch
// makes them, on the calling thread.  It knows nothing of decoding.
#pragma once

#include "unzdll.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace unz {

// A count as the record's 32-bit words carry it: larger ones saturate.
inline uint32_t Clamp32(uint64_t v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

class Caller {
public:
    explicit Caller(const TUnzCallRecord& record) : record_(record) {}
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    const TUnzCallRecord& Record() const { return record_; }
    // Whether the caller stopped the batch (a -1 from its callback).
    bool Cancelled() const { return cancelled_; }

    // One report; false when the batch was cancelled, now or before.
    bool Call(uint32_t action, uint32_t value, const std::string& text = {}, uint32_t flag = 0);

    // What the caller answered to a question.
    struct Answer {
        uint32_t value = 0; // ValueWord
        uint32_t flag = 0;  // FlagWord
        std::string text;   // TextBuffer, the caller's bytes as they are
    };
    // Asks and takes the answer at once, before any other report can
    // overwrite it.  Nothing when the batch was cancelled.
    std::optional<Answer> Ask(uint32_t action, uint32_t value, const std::string& text = {}, uint32_t flag = 0);

    bool Message(uint32_t kind, const std::string& text) { return Call(UNZ_ACTION_MESSAGE, kind, text); }
    // The entry `name` is skipped for `reason`: said, then reported.
    bool Skip(const std::string& name, uint32_t reason, const std::string& why, uint32_t kind = UNZ_MSG_WARNING);
    // The batch is refused as a whole: said, and no end of batch follows
    // (a refused batch must never look like a finished one).  0 files.
    int32_t Refuse(const std::string& why, uint32_t kind = UNZ_MSG_INVALID_ARCHIVE);
    // Output bytes, reported at most once per `kProgressStep` but at every
    // `flush`; false when cancelled.
    bool Produced(size_t n, bool flush);
    static constexpr size_t kProgressStep = 256 * 1024;
    // Decoded bytes handed to the caller (action 14), a text buffer at a
    // time; false when cancelled.
    bool Deliver(const uint8_t* p, size_t n);

private:
    const TUnzCallRecord& record_;
    TUnzCallbackRecord cb_{};
    uint64_t unreported_ = 0; // output bytes not reported yet
    bool cancelled_ = false;
};

// Tells the caller, as an error, that the batch broke off on a failure of
// the library's own, and its cause.  Takes no memory: running out of it may
// be the cause.  The archive's name goes back in the caller's own encoding.
void SayBrokenOff(const TUnzCallRecord& record, TUnzCallbackRecord& said, const char* cause);

} // namespace unz
