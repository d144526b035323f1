// The other cores: threads that decode the entries ahead of the one being
// written, into memory, each its own entry, and when asked write each to a
// file that has no name yet (the batch names it, or drops it).  They only
// read the archive, decode and write; they ask nothing and report nothing,
// so every callback stays on the calling thread in the order it has
// without them, and stopping the batch leaves nothing of their work behind.
//
// They take on only what they can finish alone: entries neither encrypted
// nor links, in memory-sized pieces.  An entry it could not decode exactly
// (damaged, unreadable, misdeclared) is handed back undone, and the batch
// decodes it as without this thread, with the same reports.
#pragma once

#include "archive.h"
#include "output_tree.h"
#include "raw_buffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace unz {

class ArchiveFile;

struct AheadEntry {
    RawBuffer bytes; // the entry in its first bytes, as many as declared; room after
    uint32_t crc = 0;
    std::unique_ptr<PendingFile> file; // the bytes written to an unnamed file too, when they could be
};

class DecodeAhead {
public:
    // Entries up to this size are decoded ahead.
    static constexpr uint64_t kEntryLimit = 64u << 20;
    // How far ahead the threads may get: the memory decoded and not yet
    // taken, and the files written and not yet named.
    static constexpr uint64_t kMostBytesAhead = 128u << 20;
    static constexpr size_t kMostEntriesAhead = 256;

    // Whether this system has a core to spare for it.
    static bool Worthwhile();
    // Whether a batch of `files` files and `bytes` bytes in all gains from
    // it: a few small files are written before its threads would have
    // started.
    static bool WorthStarting(uint64_t files, uint64_t bytes);
    // Whether a thread could be started for it; without one, Take must
    // not be called.
    bool Running() const { return !threads_.empty(); }

    // Writes entry `index`'s decoded bytes to an unnamed file; null when
    // it can't (the batch then writes them).
    using FileWriter = std::function<std::unique_ptr<PendingFile>(size_t index, const uint8_t* data, size_t n)>;

    // Starts decoding `entries`, in order but for large ones, which go
    // slowest first, and writing them with `write` when given; at most
    // `mostAhead` entries (at most kMostEntriesAhead) ahead of the batch.
    DecodeAhead(const ArchiveFile& file, std::vector<const Entry*> entries, FileWriter write = nullptr,
                size_t mostAhead = kMostEntriesAhead);
    // Stops the threads and drops what they decoded.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Entry `index` decoded, waiting for it when need be; null when the
    // caller must decode it itself.  Called for rising indexes.  What was decoded for entries before
    // `index` is dropped: the batch went past them.
    std::unique_ptr<AheadEntry> Take(size_t index);
    // Gives back an entry taken, once written: its memory is used again.
    void Recycle(std::unique_ptr<AheadEntry> entry);

private:
    static constexpr unsigned kMaxThreads = 4;

    struct Result {
        std::unique_ptr<AheadEntry> entry; // null: left to the caller
        uint64_t size;                     // what it holds of the memory ahead
    };

    // An entry a thread took on.
    struct Claimed {
        size_t index;
        const Entry* e;
        uint64_t size;                       // what it holds of the memory ahead
        std::unique_ptr<AheadEntry> decoded; // null: left to the caller
    };

public:
    struct Workspace; // what a thread keeps between entries

private:
    void Work();
    // With the lock held: the next entries to decode, one or a run of
    // entries whose stored bytes lie together, read in one go.
    void Claim(std::vector<Claimed>& run);
    // With the lock held: of the large entries from `next_` on that fit in
    // the room ahead, the one with the most stored bytes.
    size_t SlowestWithinRoom() const;
    void ClaimOne(size_t index, std::vector<Claimed>& run);
    // The run's stored bytes, read in one go; null for a single entry, or
    // when they could not be read (each entry then reads its own).
    const uint8_t* ReadTogether(const std::vector<Claimed>& run, Workspace& space) const;
    // Decodes (from `stored` when not null) and writes; false when left to
    // the caller.
    bool DecodeAndWrite(Claimed& c, const uint8_t* stored, Workspace& space) const;
    // With the lock held: the entry's result for the caller.
    void Publish(Claimed& c, bool done);
    // With the lock held: whether the next entry may be decoded now (with
    // `half`, whether half the room ahead is free again).
    bool Room(bool half) const;
    void Drop(std::map<size_t, Result>::iterator it);
    // With the lock held: a spare entry with room for `size` bytes, if any.
    std::unique_ptr<AheadEntry> Spare(uint64_t size);
    void KeepSpare(std::unique_ptr<AheadEntry> entry);

    const ArchiveFile& file_;
    const std::vector<const Entry*> entries_;
    const FileWriter write_;
    const size_t mostAhead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<size_t, Result> ready_; // by entry index
    uint64_t aheadBytes_ = 0;        // decoded or being decoded, not yet taken
    size_t next_ = 0;                // the first entry no thread has taken on
    std::vector<bool> claimed_;      // by entry index: taken on, the slowest out of turn
    size_t taken_ = 0;               // the caller has gone past the entries before this
    unsigned waitingThreads_ = 0;
    bool takerWaiting_ = false;
    std::atomic<bool> stop_{false}; // also looked at while decoding
    // Entries written, kept for their memory: fresh memory costs a page
    // fault per page on first touch, which is most of what small entries
    // take to decode.
    std::vector<std::unique_ptr<AheadEntry>> spare_;
    uint64_t spareBytes_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace unz
