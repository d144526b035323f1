#include "entry_plan.h"

#include "decode_ahead.h"
#include "page_memory.h"
#include "piped_decode.h"
#include "size_bounds.h"
#include "stream_inflate.h"
#include "whole_inflate.h"

#include <algorithm>

namespace unz {

namespace {

// Stored bytes are read whole for one call up to this.
constexpr uint64_t kPackedLimit = 1u << 30;

// Deflate is decoded in one go into memory up to this, beyond into a
// mapping of the file.  Memory is the faster of the two, but bounded by a
// share of the machine's: a large entry must not push the system into
// swapping.
uint64_t WholeBufferLimit()
{
    return std::max<uint64_t>(DecodeAhead::kEntryLimit, std::min<uint64_t>(1u << 30, PhysicalMemory() / 8));
}

} // namespace

Machine ThisMachine(const WholeInflater& inflater)
{
    static const Machine machine{DecodeAhead::Worthwhile(), false, InflateStreamsFast(), WholeBufferLimit()};
    Machine m = machine;
    m.wholeInflater = inflater.Available();
    return m;
}

EntryPlan PlanEntry(const Entry& e, const PlanInputs& in, const Machine& m)
{
    // From a size on, decoding on another core while this one writes
    // beats doing one after the other.
    const bool pipes = e.size >= PipedDecode::kMinSize && m.spareCore;
    const DecodePath streamed = pipes ? DecodePath::Piped : DecodePath::Streamed;
    if (in.decodedAhead)
        return {DecodePath::Ahead, streamed};
    // Deflate in one call where streaming it alongside is not as fast, and
    // the declared sizes are believable: a size no stored bytes could make
    // is no size to decode into.
    const bool whole = Method(e) == 8 && m.wholeInflater && !(pipes && m.inflateStreamsFast) &&
                       in.storedLength <= kPackedLimit && SizeBelievable(e);
    if (!whole)
        return {streamed, streamed};
    if (e.size <= m.wholeBufferLimit || e.isSymlink)
        return {DecodePath::WholeMemory, streamed};
    // Too large for memory: into the file itself.  A test writes no file,
    // so there it streams.
    return {in.writesFile ? DecodePath::WholeMapped : streamed, streamed};
}

} // namespace unz
