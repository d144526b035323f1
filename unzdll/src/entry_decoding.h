// Carrying out an entry's plan (entry_plan.h): the decoders with their
// buffers, kept between entries; the thread a large entry decodes on; and
// the threads that decode the entries ahead of the batch.  Every path
// answers with one Result.
#pragma once

#include "archive.h"
#include "decode_ahead.h"
#include "decoders.h"
#include "entry_plan.h"
#include "output_tree.h"
#include "piped_decode.h"
#include "raw_buffer.h"
#include "unz_result.h"
#include "whole_inflate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace unz {

class ArchiveFile;
class WinZipAes;

// Decrypts stored bytes in place as they are read.
using Decrypt = std::function<void(uint8_t*, size_t)>;

// The stored bytes of an entry, decrypted as they are read when they are
// encrypted.
struct Stored {
    uint64_t offset = 0;
    uint64_t length = 0;
    Decrypt decrypt; // none when not encrypted
};

// What decoding an entry gave.
struct EntryOutput {
    uint64_t written = 0;
    uint32_t crc = 0;
    std::string linkTarget; // a link's decoded bytes
};

// Where decoded bytes go: checked, counted, told to `progress` (false: the
// batch was cancelled), and written to the file, or kept as a link's
// target.
class Sink {
public:
    using Progress = std::function<bool(size_t n)>;
    // Hands the decoded bytes on, when the caller takes them (false: stop).
    using Deliver = std::function<bool(const uint8_t* p, size_t n)>;
    Sink(const Entry& e, PendingFile* out, EntryOutput& output, Progress progress, Deliver deliver = nullptr)
        : e_(e), out_(out), output_(output), progress_(std::move(progress)), deliver_(std::move(deliver))
    {
    }

    // `write` false when the bytes are in the file already, `checked`
    // when their CRC is known.  False: stop (StopReason says why).
    bool Put(const uint8_t* p, size_t n, bool write, bool checked = false);

    PendingFile* File() const { return out_; }
    EntryOutput& Output() { return output_; }
    // Why Put said stop: the batch was cancelled, unless writing failed.
    const Result& StopReason() const { return stop_; }

private:
    const Entry& e_;
    PendingFile* const out_; // none: only checked
    EntryOutput& output_;
    const Progress progress_;
    const Deliver deliver_;
    Result stop_ = Failure(Fault::Stopped, Doing::Nothing);
};

class EntryDecoding {
public:
    explicit EntryDecoding(const ArchiveFile& file) : file_(file) {}
    EntryDecoding(const EntryDecoding&) = delete;
    EntryDecoding& operator=(const EntryDecoding&) = delete;

    // This machine, for the plan.
    Machine ThisMachine() const { return unz::ThisMachine(inflater_); }

    // Decodes `entries` ahead on the other cores, writing them with `write`
    // when given, at most `mostAhead` ahead; nothing where no thread starts.
    void StartAhead(const std::vector<const Entry*>& entries, DecodeAhead::FileWriter write, size_t mostAhead);
    // Selected entry `index` as a thread decoded it ahead, waiting for it
    // when need be; null when none did.  Called for rising indexes.
    std::unique_ptr<AheadEntry> TakeAhead(size_t index);

    // Carries out `plan` for `e`: at most the declared size plus one byte
    // (which marks the entry damaged) reach `sink`.  Fault None: every
    // stored byte decoded, as far as the decoder knows.
    Result Decode(const EntryPlan& plan, const Entry& e, MethodDecoder& decoder, const Stored& stored, Sink& sink,
                  std::unique_ptr<AheadEntry> ahead);

    // Checks the WinZip AES authentication code after the stored bytes: it
    // covers them all, the ones the decoder left unread too.  Damaged when
    // it does not match.
    Result Authenticate(WinZipAes& aes, const Stored& stored);

    // Gives back the memory a large entry took.
    void Shrink();

private:
    Result PutAhead(const Entry& e, std::unique_ptr<AheadEntry> ahead, Sink& sink);
    // Deflate in one call; Fault::None with `stream` set when the entry is
    // left to the streaming decoder (from `packed` when its bytes were read).
    Result InflateWhole(bool mapped, const Entry& e, const Stored& s, Sink& sink, bool& stream, const uint8_t*& packed);
    // Where the whole entry goes: memory (its file's room `reserved` when
    // large), or the file mapped; null when neither can be had.  `full`
    // when the disk has no room for it.
    uint8_t* WholeTarget(bool mapped, const Entry& e, Sink& sink, bool& reserved, Result& full);
    Result Stream(bool piped, const Entry& e, MethodDecoder& decoder, const Stored& s, Sink& sink,
                  const uint8_t* packed);

    const ArchiveFile& file_;
    std::unique_ptr<DecodeAhead> ahead_;
    WholeInflater inflater_;
    PipedDecode piped_;
    RawBuffer whole_, packed_; // a whole entry's output, and its stored bytes
    std::vector<uint8_t> buffer_, input_;
};

} // namespace unz
