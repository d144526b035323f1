// The pixel memory of the stand-in's bitmaps, zeroed as CreateDIBSection
// gives it.  Small pictures come from the heap.  Large ones are mapped in
// whole huge pages, which the system fills in few page faults instead of
// one per small page; a freed large picture's mapping is kept for the next
// of its size (up to a budget), cleared again, as the heap keeps its freed
// blocks.
#pragma once

#include <cstddef>

class PictureMemory {
public:
    // `bytes` of zeroed memory; null get() when there is none to be had.
    explicit PictureMemory(size_t bytes);
    ~PictureMemory();
    PictureMemory(const PictureMemory&) = delete;
    PictureMemory& operator=(const PictureMemory&) = delete;

    void* get() const { return bits_; }

private:
    void* bits_ = nullptr;
    size_t mapped_ = 0; // the mapping's length; 0 for heap memory
};
