// libFuzzer target: any bytes as a bzip2 entry's stored bytes, decoded
// block by block on two threads (its blocks found by their magic and
// re-wrapped for libbz2) and by the serial decoder.  Nothing may crash or
// hang; what the blocks give must be what the serial decoder gives first,
// and all of it where every block decoded.
#include "bzip2_split.h"
#include "decode_stream.h"
#include "decoders.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kDeclared = 4u << 20; // the most either way makes

std::string Serial(const uint8_t* data, size_t size, unz::Fault& fault)
{
    std::unique_ptr<unz::MethodDecoder> decoder = unz::MakeDecoder(12, kDeclared);
    std::string out;
    bool given = false;
    std::vector<uint8_t> buffer;
    fault = unz::DecodeStream(
        *decoder, kDeclared,
        [&](const uint8_t*& in, size_t& n) {
            in = data, n = given ? 0 : size;
            given = true;
            return true;
        },
        [&](const uint8_t* p, size_t n) {
            out.append(reinterpret_cast<const char*>(p), n);
            return true;
        },
        buffer);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string split;
    uint64_t taken = 0;
    const unz::SplitEnd end = unz::DecodeBzip2Split(
        data, size, kDeclared, 2,
        [&](const uint8_t* p, size_t n) {
            split.append(reinterpret_cast<const char*>(p), n);
            return true;
        },
        taken);
    if (end == unz::SplitEnd::Stopped || taken != split.size())
        __builtin_trap();
    unz::Fault fault = unz::Fault::None;
    const std::string serial = Serial(data, size, fault);
    // What the blocks gave, the serial decoder gives first: its CRCs held.
    if (serial.compare(0, split.size(), split) != 0)
        __builtin_trap();
    // Every block decoded, and each stream's CRC agreed: the serial
    // decoder ends there too, sound.
    if (end == unz::SplitEnd::Done && (serial != split || fault != unz::Fault::None))
        __builtin_trap();
    return 0;
}
