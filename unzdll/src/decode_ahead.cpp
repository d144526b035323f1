#include "decode_ahead.h"

#include "archive_file.h"
#include "decode_stream.h"
#include "decoders.h"
#include "whole_inflate.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace unz {

namespace {

// How far ahead the thread may get: the memory decoded and not yet taken.
constexpr uint64_t kAheadBytes = 128u << 20;
constexpr size_t kAheadEntries = 256;

bool Eligible(const Entry& e)
{
    return !e.isDirectory && !e.isSymlink && !e.Encrypted() && !e.aes && e.problem.empty() &&
           e.size <= DecodeAhead::kEntryLimit && e.compressedSize <= 2 * DecodeAhead::kEntryLimit;
}

// The entry decoded to exactly its declared size, or null.
std::unique_ptr<DecodedEntry> Decode(const ArchiveFile& file, const Entry& e, WholeInflater& inflater,
                                     bool libdeflate, const std::atomic<bool>& stop,
                                     std::vector<uint8_t>& input, std::vector<uint8_t>& buffer)
{
    std::string name, why;
    std::unique_ptr<Decoder> decoder = MakeDecoder(e.method, e.size, name);
    if (!decoder)
        return nullptr;
    auto out = std::make_unique<DecodedEntry>();
    out->bytes.reset(new uint8_t[size_t(e.size)]);
    const size_t length = size_t(e.compressedSize);
    if (e.method == 8 && libdeflate && inflater.Available() && WholeInflateBelievable(e.size, length)) {
        std::unique_ptr<uint8_t[]> packed(new uint8_t[length + 1]);
        size_t actual = 0;
        if (!file.ReadAt(e.dataOffset, packed.get(), length, why) ||
            !inflater.Decode(packed.get(), length, out->bytes.get(), size_t(e.size), actual) || actual != e.size)
            return nullptr;
    } else {
        input.resize(kStreamPiece);
        size_t read = 0, made = 0;
        auto next = [&](const uint8_t*& in, size_t& n) {
            if (stop.load(std::memory_order_relaxed))
                return false;
            n = std::min(kStreamPiece, length - read);
            if (n && !file.ReadAt(e.dataOffset + read, input.data(), n, why))
                return false;
            in = input.data();
            read += n;
            return true;
        };
        auto take = [&](const uint8_t* p, size_t n) {
            std::memcpy(out->bytes.get() + made, p, n);
            made += n;
            return true;
        };
        if (DecodeStream(*decoder, e.size, next, take, buffer) != StreamResult::Complete || made != e.size)
            return nullptr;
    }
    out->crc = Crc32(0, out->bytes.get(), size_t(e.size));
    return out;
}

} // namespace

bool DecodeAhead::Worthwhile()
{
    return std::thread::hardware_concurrency() > 1;
}

DecodeAhead::DecodeAhead(const ArchiveFile& file, std::vector<const Entry*> entries, bool libdeflate)
    : file_(file), entries_(std::move(entries)), libdeflate_(libdeflate)
{
    // As many as there are cores, a few at most: slow methods (bzip2,
    // LZMA) decode one entry a core, while the calling thread writes.
    const unsigned threads = std::min(std::max(std::thread::hardware_concurrency(), 1u), kMaxThreads);
    for (unsigned t = 0; t < threads; ++t)
        threads_.emplace_back([this] { Work(); });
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
    const size_t entries = half ? kAheadEntries / 2 : kAheadEntries;
    const uint64_t bytes = half ? kAheadBytes / 2 : kAheadBytes;
    return next_ < taken_ + entries && (aheadBytes_ == 0 || aheadBytes_ + entries_[next_]->size <= bytes);
}

void DecodeAhead::Work()
{
    WholeInflater inflater;
    std::vector<uint8_t> input, buffer; // the streaming decoders', kept between entries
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
        const size_t i = next_++;
        if (i < taken_)
            continue; // the batch is past it already
        const Entry& e = *entries_[i];
        const bool eligible = Eligible(e);
        const uint64_t size = eligible ? e.size : 0;
        aheadBytes_ += size;
        lock.unlock();
        std::unique_ptr<DecodedEntry> decoded = eligible ? Decode(file_, e, inflater, libdeflate_, stop_, input, buffer) : nullptr;
        lock.lock();
        if (i < taken_) {
            aheadBytes_ -= size; // the batch went past it meanwhile
            continue;
        }
        ready_[i] = Result{std::move(decoded), size};
        if (takerWaiting_)
            changed_.notify_all();
    }
}

void DecodeAhead::Drop(std::map<size_t, Result>::iterator it)
{
    aheadBytes_ -= it->second.size;
    ready_.erase(it);
}

std::unique_ptr<DecodedEntry> DecodeAhead::Take(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = std::max(taken_, index);
    while (!ready_.empty() && ready_.begin()->first < index)
        Drop(ready_.begin());
    std::unique_ptr<DecodedEntry> entry;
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
