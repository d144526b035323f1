#include "entry_plan.h"

#include "decode_ahead.h"
#include "page_memory.h"
#include "piped_decode.h"
#include "size_bounds.h"
#include "stream_inflate.h"
#include "whole_inflate.h"

#include <algorithm>
#include <thread>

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

// One entry's parts decode on this many cores at most: beyond, the
// calling thread can't write as fast as they decode.
constexpr unsigned kMostCores = 4;

// From this size on, a stream decoded in parts on several cores beats
// one thread decoding while another writes.
constexpr uint64_t kSplitMin = 4u << 20;

// Whether the entry's stream decodes in parts: bzip2 by its blocks, found
// in the stored bytes read whole; xz by the blocks liblzma's threads take,
// where the stream has several.
bool Splits(const Entry& e, const PlanInputs& in, const Machine& m)
{
    // Beside the threads decoding ahead, parts would only take turns with
    // them on the same cores, and crowd the same caches.
    if (!in.splits || in.othersAhead || m.cores < 2 || e.size < kSplitMin)
        return false;
    switch (Method(e)) {
    case 12: return in.storedLength <= kPackedLimit;
    case 95: return true;
    default: return false;
    }
}

} // namespace

Machine ThisMachine(const WholeInflater& inflater)
{
    static const Machine machine{DecodeAhead::Worthwhile(), false, InflateStreamsFast(), WholeBufferLimit(),
                                 std::clamp(std::thread::hardware_concurrency(), 1u, kMostCores)};
    Machine m = machine;
    m.wholeInflater = inflater.Available();
    return m;
}

Machine OneCore(Machine m)
{
    m.spareCore = false;
    m.cores = 1;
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
    // Each core a part, the calling thread writing them in order.  An xz
    // stream of one block decodes as it did, with liblzma's threads idle,
    // streamed as it would be.
    if (Splits(e, in, m))
        return {DecodePath::Split, streamed, m.cores};
    // Deflate in one call where streaming it alongside is not as fast, and
    // the declared sizes are believable: a size no stored bytes could make
    // is no size to decode into.
    const bool whole = Method(e) == 8 && m.wholeInflater && !(pipes && m.inflateStreamsFast) &&
                       in.storedLength <= kPackedLimit && SizeBelievable(e);
    if (!whole)
        return {streamed, streamed};
    if (e.size <= m.wholeBufferLimit || e.isSymlink)
        return {DecodePath::WholeMemory, streamed, m.spareCore ? 1u : 0u};
    // Too large for memory: into the file itself.  A test writes no file,
    // so there it streams.
    return {in.writesFile ? DecodePath::WholeMapped : streamed, streamed};
}

} // namespace unz
