#include "piped_decode.h"

#include "crc32.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace unz {

// The pieces between the two threads: slot i % kPieces holds piece i; the
// decoder fills piece `made` while the caller takes piece `taken`, and
// never gets a full ring ahead.
struct PipedDecode::Ring {
    std::mutex mutex;
    std::condition_variable changed;
    std::array<size_t, kPieces> sizes{};
    std::array<uint32_t, kPieces> crcs{}; // through each piece, when the decoder checks them
    size_t made = 0;
    size_t taken = 0;
    bool ended = false;
    Fault result = Fault::Stopped;
    std::exception_ptr failure; // thrown on the decoding thread
    std::atomic<bool> stop{false};
};

Fault PipedDecode::Run(MethodDecoder& decoder, uint64_t declared, const NextInput& next, const TakeOutput& take,
                       uint32_t* crc)
{
    for (std::vector<uint8_t>& piece : pieces_)
        piece.resize(kStreamPiece);
    Ring ring;
    std::thread decoding;
    try {
        decoding = std::thread([&] { Decode(ring, decoder, declared, next, crc); });
    } catch (const std::system_error&) {
        auto checkAndTake = [&](const uint8_t* p, size_t n) {
            if (crc)
                *crc = Crc32(*crc, p, n);
            return take(p, n);
        };
        return DecodeStream(decoder, declared, next, checkAndTake, decoding_);
    }

    // `take` saying to stop, or throwing, stops the decoder; it is joined
    // before anything leaves.
    bool stopped = false;
    std::exception_ptr failure;
    try {
        stopped = !TakeAll(ring, take, crc);
    } catch (...) {
        stopped = true;
        failure = std::current_exception();
    }
    if (stopped) {
        std::lock_guard<std::mutex> lock(ring.mutex);
        ring.stop = true;
        ring.changed.notify_all();
    }
    decoding.join();
    if (!failure)
        failure = ring.failure;
    if (failure)
        std::rethrow_exception(failure);
    return stopped ? Fault::Stopped : ring.result;
}

// On the decoding thread: each piece decoded goes into the ring, and the
// slot it leaves is decoded into next (DecodeStream lets `take` swap its
// buffer).
void PipedDecode::Decode(Ring& ring, MethodDecoder& decoder, uint64_t declared, const NextInput& next,
                         const uint32_t* crc)
{
    uint32_t through = crc ? *crc : 0;
    auto hand = [&](const uint8_t* p, size_t n) {
        if (crc)
            through = Crc32(through, p, n);
        std::unique_lock<std::mutex> lock(ring.mutex);
        ring.changed.wait(lock, [&] { return ring.stop || ring.made - ring.taken < kPieces; });
        if (ring.stop)
            return false;
        const size_t slot = ring.made % kPieces;
        ring.sizes[slot] = n;
        ring.crcs[slot] = through;
        decoding_.swap(pieces_[slot]);
        ++ring.made;
        ring.changed.notify_all();
        return true;
    };
    auto read = [&](const uint8_t*& in, size_t& n) { return !ring.stop && next(in, n); };
    Fault result = Fault::Stopped;
    std::exception_ptr failure;
    try {
        result = DecodeStream(decoder, declared, read, hand, decoding_);
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(ring.mutex);
    ring.result = result;
    ring.failure = failure;
    ring.ended = true;
    ring.changed.notify_all();
}

// On the calling thread: each piece taken in order, until the decoder
// ended and every piece it made is taken (true), or `take` said to stop.
bool PipedDecode::TakeAll(Ring& ring, const TakeOutput& take, uint32_t* crc)
{
    for (;;) {
        std::unique_lock<std::mutex> lock(ring.mutex);
        ring.changed.wait(lock, [&] { return ring.ended || ring.taken < ring.made; });
        if (ring.taken == ring.made)
            return true;
        const size_t slot = ring.taken % kPieces;
        const size_t n = ring.sizes[slot];
        const uint32_t through = ring.crcs[slot];
        lock.unlock();
        // The decoder never reaches a slot not yet taken: this one is ours.
        if (!take(pieces_[slot].data(), n))
            return false;
        if (crc)
            *crc = through;
        lock.lock();
        ++ring.taken;
        ring.changed.notify_all();
    }
}

} // namespace unz
