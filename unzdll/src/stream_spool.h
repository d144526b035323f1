// An archive that comes as a stream, kept in an unnamed file (a spool) so
// that the batch reads it as it reads any archive: central directory first.
#pragma once

#include "archive_file.h"
#include "unz_result.h"
#include "unzdll.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unz {

// How reading the stream into the spool went.
enum class Spooled {
    Whole,         // the stream ended: the spool holds all of it
    NoLocalHeader, // no local header in the first UNZ_STREAM_MOST_PREFIX bytes: not read on
    ReadFailed,    // the stream's ReadProc said it failed
    WriteFailed,   // the spool could not take the bytes (see the Result)
    Stopped,       // `goOn` said to stop (the batch was cancelled)
};

struct SpoolOutcome {
    Spooled how = Spooled::Whole;
    Result written;          // why writing failed, for WriteFailed
    uint64_t firstLocal = 0; // where the first local header begins
};

// Reads `stream` to its end into `spool`, an opened spool, and finds the
// first local header within the prefix a stream may have.  `goOn` is asked
// between reads whether to go on.
template <class GoOn>
SpoolOutcome SpoolStream(const TUnzStreamRecord& stream, ArchiveFile& spool, GoOn goOn);

// The same, the pieces one by one: finds the local header signature in the
// bytes seen so far.  Out of the template for testing.
class LocalHeaderFinder {
public:
    // Looks through `n` more bytes; true once the signature was found.
    bool Look(const uint8_t* p, size_t n);
    bool Found() const { return found_; }
    uint64_t At() const { return at_; }
    uint64_t Seen() const { return seen_; }

private:
    uint32_t last_ = 0; // the last four bytes seen, the newest highest
    uint64_t seen_ = 0, at_ = 0;
    bool found_ = false;
};

template <class GoOn>
SpoolOutcome SpoolStream(const TUnzStreamRecord& stream, ArchiveFile& spool, GoOn goOn)
{
    constexpr uint32_t kPiece = 1024 * 1024;
    std::vector<uint8_t> buffer(kPiece);
    SpoolOutcome out;
    LocalHeaderFinder finder;
    for (;;) {
        if (!goOn()) {
            out.how = Spooled::Stopped;
            return out;
        }
        const int32_t got = stream.ReadProc(stream.ReaderRef, buffer.data(), kPiece);
        if (got == 0)
            break;
        if (got < 0 || uint32_t(got) > kPiece) {
            out.how = Spooled::ReadFailed;
            return out;
        }
        out.written = spool.Append(buffer.data(), size_t(got));
        if (!out.written.Ok()) {
            out.how = Spooled::WriteFailed;
            return out;
        }
        if (!finder.Found() &&
            (finder.Look(buffer.data(), size_t(got)) ? finder.At() : finder.Seen()) > UNZ_STREAM_MOST_PREFIX) {
            out.how = Spooled::NoLocalHeader;
            return out;
        }
    }
    out.firstLocal = finder.At();
    out.how = finder.Found() ? Spooled::Whole : Spooled::NoLocalHeader;
    return out;
}

} // namespace unz
