// What stb_image 2.27 does not check or will not tell, looked at before
// it sees a file: inputs that would make it write out of bounds or
// allocate for data the file does not have, and a PNG's declared size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Empty when stb may be handed `data`; otherwise why not, one line.
std::string StbHazard(const unsigned char* data, std::size_t size);

// What pxw says of a picture the file holds only part of.
inline constexpr char kCutShort[] = "the file ends early: the picture is cut short";

// Whether the file is too short for the pixels its header declares, where
// the format tells the fewest bytes they take: a BMP's rows stored as they
// are, a TGA's pixels (raw or in run-length packets), a sequential JPEG's
// blocks.  Asked before decoding, so that no memory is taken for a size a
// few bytes declare.
bool PixelsCutShort(const unsigned char* data, std::size_t size);

// The width and height a PNG's header declares, whatever they are; false
// when `data` is not a PNG.
bool PngDeclaredSize(const unsigned char* data, std::size_t size, std::uint64_t& w, std::uint64_t& h);

} // namespace host
