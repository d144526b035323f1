#include "bzip2_split.h"

#include "bzip2_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace unz {

namespace {

// The most a valid block makes: 900,000 bytes before the first run-length
// stage, each 5 of them at most 259 after it (size_bounds.cpp).
constexpr size_t kBlockMost = 46620000;

// The blocks decoded and not yet put out: one a thread, and as many again
// ready, so that no thread waits on a slow write.  Memory stays below
// slots x (the block re-wrapped, under 1 MB; libbz2's 3.7 MB; its output,
// 47 MB at worst and about 1 MB for ordinary data): with two threads, 4 x
// 6 MB as a rule and 4 x 52 MB at worst, besides the stored bytes.
constexpr size_t kSlotsPerThread = 2;

// One block's place: block k decodes in slot k % slots.
struct Slot {
    std::vector<uint8_t> stream; // the block re-wrapped
    Bzip2Memory memory;          // libbz2's
    std::vector<uint8_t> out;    // its output, `made` bytes of it
    size_t made = 0;
    size_t block = SIZE_MAX; // the block decoded here last
    Bzip2BlockResult result = Bzip2BlockResult::Damaged;
};

// The threads and what they share.  Block k is taken by a thread once
// block k - slots is put out, so that a slot is a thread's or the
// caller's, never both.  The destructor stops the threads and joins them.
class BlockPool {
public:
    BlockPool(const uint8_t* p, const std::vector<Bzip2Block>& blocks, uint64_t declared, unsigned threads)
        : p_(p), blocks_(blocks), most_(size_t(std::min<uint64_t>(kBlockMost, declared))),
          slots_(size_t(threads) * kSlotsPerThread)
    {
        try {
            for (unsigned t = 0; t < threads; ++t)
                threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer threads, or none: Started says so.
        }
    }
    ~BlockPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    bool Started() const { return !threads_.empty(); }

    // Block k once decoded: its slot is the caller's until Release.
    Slot& Wait(size_t k)
    {
        Slot& slot = slots_[k % slots_.size()];
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.block == k; });
        return slot;
    }
    // Block k is put out: its slot takes the next block.
    void Release(size_t k)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = k + 1;
        }
        changed_.notify_all();
    }

private:
    void Work()
    {
        for (;;) {
            size_t k = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock,
                              [&] { return stop_ || next_ == blocks_.size() || next_ < released_ + slots_.size(); });
                if (stop_ || next_ == blocks_.size())
                    return;
                k = next_++;
            }
            Slot& slot = slots_[k % slots_.size()];
            Bzip2BlockResult result = Bzip2BlockResult::NoMemory;
            try {
                RewrapBzip2Block(p_, blocks_[k], slot.stream);
                result = DecodeBzip2Block(slot.stream, most_, slot.memory, slot.out, slot.made);
            } catch (const std::bad_alloc&) {
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.result = result;
                slot.block = k;
            }
            changed_.notify_all();
        }
    }

    const uint8_t* const p_;
    const std::vector<Bzip2Block>& blocks_;
    const size_t most_; // a block's most output
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;     // the next block a thread takes
    size_t released_ = 0; // the blocks put out
    bool stop_ = false;
};

} // namespace

SplitEnd DecodeBzip2Split(const uint8_t* p, size_t n, uint64_t declared, unsigned threads, const TakeOutput& take,
                          uint64_t& taken)
{
    taken = 0;
    std::vector<Bzip2Block> blocks;
    if (FindBzip2Blocks(p, n, blocks) != Bzip2Layout::Found)
        return SplitEnd::Serial;
    BlockPool pool(p, blocks, declared, threads);
    if (!pool.Started())
        return SplitEnd::Serial;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const Slot& slot = pool.Wait(k);
        if (slot.result != Bzip2BlockResult::Decoded || slot.made > declared - taken)
            return SplitEnd::Serial;
        for (size_t at = 0; at < slot.made; at += kStreamPiece) {
            const size_t piece = std::min(kStreamPiece, slot.made - at);
            if (!take(slot.out.data() + at, piece))
                return SplitEnd::Stopped;
            taken += piece;
        }
        pool.Release(k);
    }
    return SplitEnd::Done;
}

} // namespace unz
