// A buffer that grows without zero-filling: what it holds is always
// written before it is read.  Kept between entries, its pages stay mapped,
// so filling it again costs no page faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace unz {

class RawBuffer {
public:
    // At least `n` bytes; what it held is lost when it grows.
    uint8_t* Get(size_t n)
    {
        if (n > capacity_) {
            bytes_.reset();
            bytes_.reset(new uint8_t[n]);
            capacity_ = n;
        }
        return bytes_.get();
    }
    uint8_t* Data() const { return bytes_.get(); }
    size_t Capacity() const { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
};

} // namespace unz
