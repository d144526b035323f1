#include "decode_ahead.h"

#include "archive_file.h"
#include "decoders.h"
#include "whole_inflate.h"

#include <algorithm>
#include <string>

namespace unz {

namespace {

// How far ahead the thread may get: the memory decoded and not yet taken.
constexpr uint64_t kAheadBytes = 128u << 20;
constexpr size_t kAheadEntries = 256;
constexpr size_t kChunk = 256 * 1024;

bool Eligible(const Entry& e)
{
    return !e.isDirectory && !e.isSymlink && !e.Encrypted() && !e.aes && e.problem.empty() &&
           e.size <= DecodeAhead::kEntryLimit && e.compressedSize <= 2 * DecodeAhead::kEntryLimit;
}

// The entry decoded to exactly its declared size, or null.
std::unique_ptr<DecodedEntry> Decode(const ArchiveFile& file, const Entry& e, WholeInflater& inflater,
                                     bool libdeflate, const std::atomic<bool>& stop)
{
    std::string name, why;
    std::unique_ptr<Decoder> decoder = MakeDecoder(e.method, e.size, name);
    if (!decoder)
        return nullptr;
    auto out = std::make_unique<DecodedEntry>();
    out->bytes.reset(new uint8_t[size_t(e.size) + 1]);
    const size_t length = size_t(e.compressedSize);
    if (e.method == 8 && libdeflate && inflater.Available()) {
        std::unique_ptr<uint8_t[]> packed(new uint8_t[length + 1]);
        size_t actual = 0;
        if (!file.ReadAt(e.dataOffset, packed.get(), length, why) ||
            !inflater.Decode(packed.get(), length, out->bytes.get(), size_t(e.size), actual) || actual != e.size)
            return nullptr;
    } else {
        // As the batch streams it: the decoder is done at its end, or when
        // the input is used up and nothing more comes out.
        std::unique_ptr<uint8_t[]> input(new uint8_t[kChunk]);
        uint8_t* o = out->bytes.get();
        size_t outLeft = size_t(e.size) + 1; // one more shows the declared size is short
        const uint8_t* in = nullptr;
        size_t inLeft = 0, read = 0;
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return nullptr;
            if (inLeft == 0 && read < length) {
                const size_t n = std::min(kChunk, length - read);
                if (!file.ReadAt(e.dataOffset + read, input.get(), n, why))
                    return nullptr;
                in = input.get();
                inLeft = n;
                read += n;
            }
            uint8_t* const before = o;
            const size_t inBefore = inLeft;
            const DecodeStatus s = decoder->Run(in, inLeft, o, outLeft);
            if (s == DecodeStatus::Error)
                return nullptr;
            const bool made = o != before;
            if (s == DecodeStatus::End || (inLeft == 0 && read == length && !made))
                break;
            if (!made && inLeft == inBefore && inLeft > 0)
                return nullptr; // stuck
            if (outLeft == 0)
                return nullptr; // more than declared
        }
        if (size_t(o - out->bytes.get()) != e.size)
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
    : file_(file), entries_(std::move(entries)), libdeflate_(libdeflate), thread_([this] { Work(); })
{
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all(); // a decode under way sees the flag too
    thread_.join();
}

void DecodeAhead::Work()
{
    WholeInflater inflater;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = *entries_[i];
        {
            // Room ahead, and still wanted?  Once full, the thread waits
            // until half is taken.
            std::unique_lock<std::mutex> lock(mutex_);
            if (!ready_.empty() && (readyBytes_ + e.size > kAheadBytes || ready_.size() >= kAheadEntries)) {
                workerWaiting_ = true;
                changed_.wait(lock, [&] {
                    return stop_ || ready_.empty() ||
                           (readyBytes_ + e.size <= kAheadBytes / 2 && ready_.size() <= kAheadEntries / 2);
                });
                workerWaiting_ = false;
            }
            if (stop_)
                return;
            if (i < taken_)
                continue; // the batch is past it already
        }
        std::unique_ptr<DecodedEntry> decoded = Eligible(e) ? Decode(file_, e, inflater, libdeflate_, stop_) : nullptr;
        const uint64_t size = decoded ? e.size : 0;
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back({i, std::move(decoded), size});
            readyBytes_ += size;
            wake = takerWaiting_;
        }
        if (wake)
            changed_.notify_all();
    }
}

void DecodeAhead::WakeWorker()
{
    // Only once half is taken: waking it for every entry costs more than
    // small entries take to decode.
    if (workerWaiting_ && ready_.size() <= kAheadEntries / 2 && readyBytes_ <= kAheadBytes / 2)
        changed_.notify_all();
}

std::unique_ptr<DecodedEntry> DecodeAhead::Take(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = std::max(taken_, index);
    for (;;) {
        while (!ready_.empty() && ready_.front().index <= index) {
            Result r = std::move(ready_.front());
            ready_.pop_front();
            readyBytes_ -= r.size;
            if (r.index == index) {
                WakeWorker();
                return std::move(r.entry); // null: the thread left it
            }
        }
        WakeWorker();
        if (!ready_.empty() || index >= entries_.size())
            return nullptr; // the thread went past it
        takerWaiting_ = true;
        changed_.wait(lock);
        takerWaiting_ = false;
    }
}

} // namespace unz
