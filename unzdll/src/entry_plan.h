// How an entry's stored bytes become its output: the one place that
// chooses between the ways the library decodes, so that the reasons stand
// together and a test can ask for an entry's plan without decoding it.
// The decoders (entry_decoding.h) carry a plan out, and fall back from a
// one-call path to streaming where memory or a mapping can't be had.
#pragma once

#include "archive.h"

#include <cstdint>

namespace unz {

enum class DecodePath {
    Ahead,       // a thread decoding ahead has it: its bytes are put out (its file named)
    WholeMemory, // deflate in one call, into memory, then written
    WholeMapped, // deflate in one call, straight into the file, mapped
    Split,       // its stream in parts on several cores (bzip2's blocks, xz's), written here in order
    Piped,       // streamed on a thread of its own, written here as it comes
    Streamed,    // streamed on this thread
};

// What the plan looks at besides the entry.
struct PlanInputs {
    uint64_t storedLength = 0; // the stored bytes (encryption headers left out)
    bool decodedAhead = false; // a thread decoded it ahead
    bool writesFile = false;   // extracting, not testing
    bool splits = false;       // the caller lets one stream be decoded in parts on several cores
    bool othersAhead = false;  // threads decode other entries ahead: the cores are theirs
};

// What the machine offers: looked at once.
struct Machine {
    bool spareCore = false;          // another core decodes while this one writes
    bool wholeInflater = false;      // deflate can be decoded in one call
    bool inflateStreamsFast = false; // streamed deflate is as fast as one call
    uint64_t wholeBufferLimit = 0;   // the largest entry decoded whole in memory
    unsigned cores = 1;              // to decode one entry's parts on, a few at most
};
class WholeInflater;
// This machine, with `inflater` for deflate in one call.
Machine ThisMachine(const WholeInflater& inflater);
// `m` as one core: everything on the calling thread.
Machine OneCore(Machine m);

// The path an entry takes, and how it streams where the one-call paths
// can't have their memory or mapping, or meet damage (which the streaming
// decoders then find, and say where).
struct EntryPlan {
    DecodePath path = DecodePath::Streamed;
    DecodePath streamed = DecodePath::Streamed; // Piped or Streamed
    // Threads the path may start besides the calling one: Split's
    // decoders, or one bringing in the pages of a whole entry's memory.
    unsigned helpers = 0;
};

EntryPlan PlanEntry(const Entry& e, const PlanInputs& in, const Machine& m);

// The compression method of the stored bytes, under any AES encryption.
inline uint16_t Method(const Entry& e)
{
    return e.aes ? e.aesMethod : e.method;
}

} // namespace unz
