/*
 * Decodes whole deflate streams and computes CRCs with libdeflate. Each WholeInflater owns one
 * decompressor, used again for each Decode; its allocation can fail, so Available must be true
 * before Decode is called.
 */
#include "crc32.h"
#include "whole_inflate.h"

#include <libdeflate.h>

namespace unz {

struct WholeInflater::State {
    // Freeing null does nothing, so a failed allocation needs no check.
    ~State() { libdeflate_free_decompressor(d); }
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
};

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n)
{
    return uint32_t(libdeflate_crc32(crc, data, n));
}

WholeInflater::WholeInflater() : state_(std::make_unique<State>())
{
}
WholeInflater::~WholeInflater() = default;

bool WholeInflater::Available() const
{
    return state_->d != nullptr;
}

bool WholeInflater::Decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t& actual)
{
    return libdeflate_deflate_decompress(state_->d, in, inSize, out, outSize, &actual) == LIBDEFLATE_SUCCESS;
}

} // namespace unz
