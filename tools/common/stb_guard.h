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

// The width and height a PNG's header declares, whatever they are; false
// when `data` is not a PNG.
bool PngDeclaredSize(const unsigned char* data, std::size_t size, std::uint64_t& w, std::uint64_t& h);

} // namespace host
