// A buffer that grows without zero-filling: what it holds is always
// written before it is read.  Kept between entries, its pages stay mapped,
// so filling it again costs no page faults.  Large ones come from the
// system's pages (page_memory.h).
#pragma once

#include "page_memory.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace unz {

class RawBuffer {
public:
    RawBuffer() = default;
    ~RawBuffer() { Release(); }
    RawBuffer(const RawBuffer&) = delete;
    RawBuffer& operator=(const RawBuffer&) = delete;

    // At least `n` bytes, or null when the memory can't be had; what it
    // held is lost when it grows.
    uint8_t* Get(size_t n)
    {
        if (n > capacity_) {
            Release();
            bytes_ =
                n >= kPageMemoryMin ? static_cast<uint8_t*>(fresh_pages::MapPages(n)) : new (std::nothrow) uint8_t[n];
            capacity_ = bytes_ ? n : 0;
        }
        return bytes_;
    }
    uint8_t* Data() const { return bytes_; }
    size_t Capacity() const { return capacity_; }
    // Gives the memory back when it is more than `keep` bytes.
    void Shrink(size_t keep)
    {
        if (capacity_ > keep)
            Release();
    }
    // Gives the memory back.
    void Release()
    {
        if (capacity_ >= kPageMemoryMin)
            fresh_pages::UnmapPages(bytes_, capacity_);
        else
            delete[] bytes_;
        bytes_ = nullptr;
        capacity_ = 0;
    }

private:
    uint8_t* bytes_ = nullptr;
    size_t capacity_ = 0;
};

} // namespace unz
