// The second core: a thread that decodes the entries ahead of the one
// being written, into memory.  It only reads the archive and decodes; it
// makes no file, asks nothing and reports nothing, so every callback stays
// on the calling thread in the order it has without it, and stopping the
// batch leaves nothing of its work behind.
//
// It takes on only what it can finish alone: entries neither encrypted
// nor links, in memory-sized pieces.  An entry it could not decode exactly
// (damaged, unreadable, misdeclared) is handed back undone, and the batch
// decodes it as without this thread, with the same reports.
#pragma once

#include "archive.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace unz {

class ArchiveFile;

struct DecodedEntry {
    std::unique_ptr<uint8_t[]> bytes; // exactly the entry's declared size
    uint32_t crc = 0;
};

class DecodeAhead {
public:
    // Entries up to this size are decoded ahead.
    static constexpr uint64_t kEntryLimit = 64u << 20;

    // Whether this system has a core to spare for it.
    static bool Worthwhile();

    // Starts decoding `entries`, in order.  `libdeflate` false keeps to
    // the streaming decoders.
    DecodeAhead(const ArchiveFile& file, std::vector<const Entry*> entries, bool libdeflate);
    // Stops the thread and drops what it decoded.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Entry `index` decoded, waiting for it when need be; null when the
    // caller must decode it itself.  What was decoded for entries before
    // `index` is dropped: the batch went past them.
    std::unique_ptr<DecodedEntry> Take(size_t index);

private:
    struct Result {
        size_t index;
        std::unique_ptr<DecodedEntry> entry; // null: left to the caller
        uint64_t size;
    };

    void Work();
    void WakeWorker(); // with the lock held

    const ArchiveFile& file_;
    const std::vector<const Entry*> entries_;
    const bool libdeflate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Result> ready_;
    uint64_t readyBytes_ = 0;
    size_t taken_ = 0; // the caller has gone past the entries before this
    bool workerWaiting_ = false, takerWaiting_ = false;
    std::atomic<bool> stop_{false}; // also looked at while decoding
    std::thread thread_;
};

} // namespace unz
