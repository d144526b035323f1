#include "decode_ahead.h"

#include "archive_file.h"
#include "decode_stream.h"
#include "decoders.h"
#include "crc32.h"
#include "size_bounds.h"
#include "whole_inflate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

namespace unz {

namespace {

// Memory of written entries kept for the next ones.
constexpr uint64_t kSpareBytes = 64u << 20;
constexpr size_t kSpareEntries = DecodeAhead::kMostEntriesAhead;
// Entries that lie one after another in the archive are read in one go, a
// run of so many at most: one read, not one a small entry.
constexpr size_t kRunEntries = 64;
constexpr uint64_t kRunBytes = 1u << 20;
constexpr uint64_t kRunGap = 64u << 10; // between two entries' data: a local header and its name
// Large entries are taken on slowest first, the most stored bytes taking
// longest to decode, among so many ahead: taken in turn, the last slow one
// leaves the other cores idle at the end.  The batch still takes them in
// turn, so memory ahead is kept for every entry before one taken out of
// turn, and the entry the batch is at is never passed over.
constexpr uint64_t kLargeStored = kRunBytes;
constexpr size_t kSlowestAmong = 16;

// The memory an entry is decoded into, counted in the memory ahead: whole
// powers of two, so that a spare one fits many later entries, but above
// 2 MiB whole 2 MiB steps, so that the room ahead holds more large entries
// to choose the slowest from.
constexpr uint64_t kLargeBufferStep = 2u << 20;

uint64_t BufferSize(const Entry& e)
{
    if (e.size > kLargeBufferStep)
        return (e.size + kLargeBufferStep - 1) / kLargeBufferStep * kLargeBufferStep;
    uint64_t room = 4096;
    while (room < e.size)
        room *= 2;
    return room;
}

bool Eligible(const Entry& e)
{
    return !e.isDirectory && !e.isSymlink && !e.Encrypted() && !e.aes && e.problem.empty() &&
           e.size <= DecodeAhead::kEntryLimit && e.compressedSize <= 2 * DecodeAhead::kEntryLimit;
}

uint64_t DataEnd(const Entry& e)
{
    return e.dataOffset + e.compressedSize;
}

// Whether `next`'s data can be read in one go with `e`'s.
bool Follows(const Entry& e, const Entry& next)
{
    return Eligible(next) && next.dataOffset >= DataEnd(e) && next.dataOffset - DataEnd(e) <= kRunGap;
}

} // namespace

// What a thread keeps between entries.
struct DecodeAhead::Workspace {
    WholeInflater inflater;
    RawBuffer packed;                   // the stored bytes, for one-call deflate
    RawBuffer run;                      // the stored bytes of a run of entries
    std::vector<uint8_t> input, buffer; // the streaming decoders'
};

namespace {

// Decodes the entry into `out` to exactly its declared size; false when
// it could not.  `stored`: its stored bytes, when read already.
bool Decode(const ArchiveFile& file, const Entry& e, const std::atomic<bool>& stop, DecodeAhead::Workspace& space,
            AheadEntry& out, const uint8_t* stored)
{
    std::unique_ptr<MethodDecoder> decoder = MakeDecoder(e.method, e.size);
    if (!decoder)
        return false;
    // Without the memory, the entry is left to the batch, which streams it.
    uint8_t* const target = out.bytes.Get(size_t(BufferSize(e)));
    if (!target)
        return false;
    const size_t length = size_t(e.compressedSize);
    if (e.method == 8 && space.inflater.Available() && SizeBelievable(e)) {
        const uint8_t* packed = stored;
        if (!packed) {
            uint8_t* const read = space.packed.Get(length + 1);
            if (!read || !file.ReadAt(e.dataOffset, read, length).Ok())
                return false;
            packed = read;
        }
        size_t actual = 0;
        if (!space.inflater.Decode(packed, length, target, size_t(e.size), actual) || actual != e.size)
            return false;
    } else {
        space.input.resize(kStreamPiece);
        size_t read = 0, made = 0;
        auto next = [&](const uint8_t*& in, size_t& n) {
            if (stop.load(std::memory_order_relaxed))
                return false;
            n = stored ? length - read : std::min(kStreamPiece, length - read);
            if (stored) {
                in = stored + read;
            } else {
                if (n && !file.ReadAt(e.dataOffset + read, space.input.data(), n).Ok())
                    return false;
                in = space.input.data();
            }
            read += n;
            return true;
        };
        auto take = [&](const uint8_t* p, size_t n) {
            std::memcpy(target + made, p, n);
            made += n;
            return true;
        };
        if (DecodeStream(*decoder, e.size, next, take, space.buffer) != Fault::None || made != e.size)
            return false;
    }
    out.crc = Crc32(0, target, size_t(e.size));
    return true;
}

} // namespace

bool DecodeAhead::Worthwhile()
{
    static const bool spareCore = std::thread::hardware_concurrency() > 1; // read from /sys each time asked
    return spareCore;
}

bool DecodeAhead::WorthStarting(uint64_t files, uint64_t bytes)
{
    // Starting and stopping a thread takes about what writing a few small
    // files or decoding some hundred kilobytes of deflate does.
    constexpr uint64_t kLeastFiles = 8;
    constexpr uint64_t kLeastBytes = 128u << 10;
    return Worthwhile() && files > 1 && (files >= kLeastFiles || bytes >= kLeastBytes);
}

DecodeAhead::DecodeAhead(const ArchiveFile& file, std::vector<const Entry*> entries, FileWriter write, size_t mostAhead)
    : file_(file), entries_(std::move(entries)), write_(std::move(write)),
      mostAhead_(std::clamp<size_t>(mostAhead, 2, kMostEntriesAhead)), claimed_(entries_.size(), false)
{
    // As many as there are cores, a few at most: slow methods (bzip2,
    // LZMA) decode one entry a core, while the calling thread writes.
    const unsigned threads = std::min(std::max(std::thread::hardware_concurrency(), 1u), kMaxThreads);
    threads_.reserve(threads);
    try {
        for (unsigned t = 0; t < threads; ++t)
            threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // The system has no more threads to give: those started do the work.
    }
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all(); // a decode under way sees the flag too
    for (std::thread& t : threads_)
        t.join();
}

bool DecodeAhead::Room(bool half) const
{
    const size_t entries = half ? mostAhead_ / 2 : mostAhead_;
    const uint64_t bytes = half ? kMostBytesAhead / 2 : kMostBytesAhead;
    return next_ < taken_ + entries && (aheadBytes_ == 0 || aheadBytes_ + BufferSize(*entries_[next_]) <= bytes);
}

void DecodeAhead::Work()
{
    Workspace space;
    std::vector<Claimed> run;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Room ahead?  Once full, the threads wait until half is taken.
        if (!stop_ && next_ < entries_.size() && !Room(false)) {
            ++waitingThreads_;
            changed_.wait(lock, [&] { return stop_ || next_ >= entries_.size() || Room(true); });
            --waitingThreads_;
        }
        if (stop_ || next_ >= entries_.size())
            return;
        Claim(run);
        lock.unlock();
        const uint8_t* stored = ReadTogether(run, space);
        for (Claimed& c : run) {
            const bool done =
                DecodeAndWrite(c, stored ? stored + (c.e->dataOffset - run.front().e->dataOffset) : nullptr, space);
            lock.lock();
            Publish(c, done);
            lock.unlock();
        }
        lock.lock();
    }
}

void DecodeAhead::Claim(std::vector<Claimed>& run)
{
    run.clear();
    if (next_ < taken_) {
        ClaimOne(next_, run); // the batch is past it already: nothing to decode
        return;
    }
    const size_t slowest = SlowestWithinRoom();
    if (slowest != next_) {
        ClaimOne(slowest, run);
        return;
    }
    for (;;) {
        const size_t i = next_;
        ClaimOne(i, run);
        const Entry& e = *entries_[i];
        if (!run.back().size || next_ != i + 1 || next_ >= entries_.size() || run.size() >= kRunEntries ||
            !Room(false) || !Follows(e, *entries_[next_]) ||
            DataEnd(*entries_[next_]) - run.front().e->dataOffset > kRunBytes)
            return;
    }
}

void DecodeAhead::ClaimOne(size_t index, std::vector<Claimed>& run)
{
    claimed_[index] = true;
    while (next_ < entries_.size() && claimed_[next_])
        ++next_;
    if (index < taken_)
        return;
    const Entry& e = *entries_[index];
    const bool eligible = Eligible(e);
    const uint64_t size = eligible ? BufferSize(e) : 0;
    aheadBytes_ += size;
    run.push_back(Claimed{index, &e, size, eligible ? Spare(size) : nullptr});
}

size_t DecodeAhead::SlowestWithinRoom() const
{
    auto large = [&](size_t i) { return Eligible(*entries_[i]) && entries_[i]->compressedSize >= kLargeStored; };
    // The entry the batch is at goes first, slow or not: out of turn, the
    // batch would wait for all the others before writing anything.
    if (next_ == taken_ || !large(next_))
        return next_;
    size_t slowest = next_;
    uint64_t room = aheadBytes_; // with that of every entry not taken on before the one looked at
    const size_t end = std::min({entries_.size(), next_ + kSlowestAmong, taken_ + mostAhead_});
    for (size_t i = next_; i < end; ++i) {
        if (claimed_[i])
            continue;
        room += Eligible(*entries_[i]) ? BufferSize(*entries_[i]) : 0;
        if (room > kMostBytesAhead)
            break;
        if (large(i) && entries_[i]->compressedSize > entries_[slowest]->compressedSize)
            slowest = i;
    }
    return slowest;
}

const uint8_t* DecodeAhead::ReadTogether(const std::vector<Claimed>& run, Workspace& space) const
{
    if (run.size() < 2)
        return nullptr;
    const uint64_t start = run.front().e->dataOffset;
    const size_t length = size_t(DataEnd(*run.back().e) - start);
    uint8_t* const bytes = space.run.Get(length);
    // Not read together: each entry reads its own, and fails as it would.
    return bytes && file_.ReadAt(start, bytes, length).Ok() ? bytes : nullptr;
}

bool DecodeAhead::DecodeAndWrite(Claimed& c, const uint8_t* stored, Workspace& space) const
{
    if (!c.decoded || stop_.load(std::memory_order_relaxed))
        return false;
    try {
        if (!Decode(file_, *c.e, stop_, space, *c.decoded, stored))
            return false;
        if (write_ && !stop_.load(std::memory_order_relaxed))
            c.decoded->file = write_(c.index, c.decoded->bytes.Data(), size_t(c.e->size));
        return true;
    } catch (const std::bad_alloc&) {
        return false; // out of memory: left to the batch, as any entry not decoded
    }
}

void DecodeAhead::Publish(Claimed& c, bool done)
{
    if (!done)
        KeepSpare(std::move(c.decoded)); // left to the caller: a null result
    if (c.index < taken_) {
        aheadBytes_ -= c.size; // the batch went past it meanwhile
        KeepSpare(std::move(c.decoded));
        return;
    }
    ready_[c.index] = Result{std::move(c.decoded), c.size};
    if (takerWaiting_)
        changed_.notify_all();
}

void DecodeAhead::Drop(std::map<size_t, Result>::iterator it)
{
    aheadBytes_ -= it->second.size;
    KeepSpare(std::move(it->second.entry));
    ready_.erase(it);
}

std::unique_ptr<AheadEntry> DecodeAhead::Spare(uint64_t size)
{
    // The smallest that holds it, so that large memory stays for large
    // entries; a new one when none does (null without the memory for it:
    // the entry is then left to the batch).
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
        if ((*it)->bytes.Capacity() >= size &&
            (best == spare_.end() || (*it)->bytes.Capacity() < (*best)->bytes.Capacity()))
            best = it;
    if (best == spare_.end())
        return std::unique_ptr<AheadEntry>(new (std::nothrow) AheadEntry);
    std::unique_ptr<AheadEntry> entry = std::move(*best);
    spare_.erase(best);
    spareBytes_ -= entry->bytes.Capacity();
    return entry;
}

void DecodeAhead::KeepSpare(std::unique_ptr<AheadEntry> entry)
{
    if (!entry)
        return;
    entry->file.reset(); // never named: it goes
    if (spare_.size() >= kSpareEntries || spareBytes_ + entry->bytes.Capacity() > kSpareBytes)
        return; // freed
    spareBytes_ += entry->bytes.Capacity();
    spare_.push_back(std::move(entry));
}

void DecodeAhead::Recycle(std::unique_ptr<AheadEntry> entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    KeepSpare(std::move(entry));
}

std::unique_ptr<AheadEntry> DecodeAhead::Take(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = std::max(taken_, index);
    while (!ready_.empty() && ready_.begin()->first < index)
        Drop(ready_.begin());
    std::unique_ptr<AheadEntry> entry;
    for (;;) {
        auto it = ready_.find(index);
        const bool found = it != ready_.end();
        if (found) {
            entry = std::move(it->second.entry); // null: left to the caller
            Drop(it);
        }
        // Waking the threads for every entry would cost more than small
        // entries take to decode: only once half is taken.
        if (waitingThreads_ > 0 && (next_ >= entries_.size() || Room(true)))
            changed_.notify_all();
        if (found || index >= entries_.size())
            return entry;
        // Claimed by a thread, or about to be: every entry from `taken_`
        // on gets a result.
        takerWaiting_ = true;
        changed_.wait(lock);
        takerWaiting_ = false;
    }
}

} // namespace unz
