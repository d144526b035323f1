#include "entry_decoding.h"

#include "archive_file.h"
#include "crc32.h"
#include "decode_stream.h"
#include "decoder_memory.h"
#include "fresh_pages.h"
#include "lzma_in_file.h"
#include "page_memory.h"
#include "size_bounds.h"
#include "winzip_aes.h"

#include <algorithm>

namespace unz {

namespace {

constexpr size_t kSlice = 1024 * 1024; // largest write between two reports

// The stored bytes, piece by piece, for a streaming decoder: from the
// bytes read whole before (`packed`), or read (and decrypted) as asked.
class StoredReader {
public:
    StoredReader(const ArchiveFile& file, const Stored& s, const uint8_t* packed, std::vector<uint8_t>& buffer)
        : file_(file), s_(s), packed_(packed), remaining_(packed ? 0 : s.length), buffer_(buffer)
    {
        buffer_.resize(kStreamPiece);
    }

    bool Next(const uint8_t*& in, size_t& n)
    {
        if (packed_) {
            in = packed_;
            n = size_t(s_.length);
            packed_ = nullptr;
            return true;
        }
        n = size_t(std::min<uint64_t>(remaining_, kStreamPiece));
        if (n == 0)
            return true;
        failure_ = file_.ReadAt(s_.offset + (s_.length - remaining_), buffer_.data(), n);
        if (!failure_.Ok())
            return false;
        if (s_.decrypt)
            s_.decrypt(buffer_.data(), n);
        in = buffer_.data();
        remaining_ -= n;
        return true;
    }

    // Why reading failed, if it did.
    const Result& Failure() const { return failure_; }

private:
    const ArchiveFile& file_;
    const Stored& s_;
    const uint8_t* packed_;
    uint64_t remaining_;
    std::vector<uint8_t>& buffer_;
    Result failure_;
};

// For an LZMA entry whose dictionary liblzma can't have, being written to
// a file with nothing written yet: a decoder that keeps the last bytes in
// a ring (half the decoders' memory limit, 64 MiB at most) and reads older
// ones back from the file.  Null for any other entry, and for an encrypted
// one, whose decryption can't start over.
std::unique_ptr<MethodDecoder> WindowInFile(const Entry& e, const Stored& s, Sink& sink)
{
    PendingFile* const out = sink.File();
    if (Method(e) != 14 || !out || e.isSymlink || s.decrypt || sink.Output().written != 0)
        return nullptr;
    const size_t ring = size_t(std::min<uint64_t>(DecoderMemoryLimit() / 2, 64u << 20));
    return MakeLzmaInFile(e.size, ring, [out](uint64_t at, uint8_t* p, size_t n) { return out->ReadBack(at, p, n); });
}

} // namespace

bool Sink::Put(const uint8_t* p, size_t n, bool write, bool checked)
{
    if (!checked)
        output_.crc = Crc32(output_.crc, p, n);
    if (e_.isSymlink) {
        output_.linkTarget.append(reinterpret_cast<const char*>(p), n);
    } else if (write && out_) {
        Result written = out_->Write(p, n);
        if (!written.Ok()) {
            stop_ = std::move(written);
            return false;
        }
    }
    if (deliver_ && !deliver_(p, n))
        return false;
    output_.written += n;
    return progress_(n);
}

void EntryDecoding::StartAhead(const std::vector<const Entry*>& entries, DecodeAhead::FileWriter write,
                               size_t mostAhead)
{
    ahead_ = std::make_unique<DecodeAhead>(file_, entries, std::move(write), mostAhead);
    if (!ahead_->Running())
        ahead_.reset();
}

std::unique_ptr<AheadEntry> EntryDecoding::TakeAhead(size_t index)
{
    return ahead_ ? ahead_->Take(index) : nullptr;
}

void EntryDecoding::Shrink()
{
    whole_.Shrink(DecodeAhead::kEntryLimit);
    packed_.Shrink(DecodeAhead::kEntryLimit);
}

Result EntryDecoding::Decode(const EntryPlan& plan, const Entry& e, MethodDecoder& decoder, const Stored& stored,
                             Sink& sink, std::unique_ptr<AheadEntry> ahead)
{
    const uint8_t* packed = nullptr; // the stored bytes, when read whole
    switch (plan.path) {
    case DecodePath::Ahead: return PutAhead(e, std::move(ahead), sink);
    case DecodePath::WholeMemory:
    case DecodePath::WholeMapped: {
        bool stream = false;
        Result whole = InflateWhole(plan.path == DecodePath::WholeMapped, e, stored, sink, stream, packed);
        if (!stream)
            return whole;
        break;
    }
    case DecodePath::Piped:
    case DecodePath::Streamed: break;
    }
    return Stream(plan.streamed == DecodePath::Piped, e, decoder, stored, sink, packed);
}

// In the steps the streaming path reports in.
Result EntryDecoding::PutAhead(const Entry& e, std::unique_ptr<AheadEntry> ahead, Sink& sink)
{
    sink.Output().crc = ahead->crc;
    for (size_t off = 0; off < e.size; off += kStreamPiece)
        if (!sink.Put(ahead->bytes.Data() + off, std::min<size_t>(kStreamPiece, size_t(e.size) - off), true, true))
            return sink.StopReason();
    ahead_->Recycle(std::move(ahead));
    return {};
}

// Into memory, or for a very large entry into the file itself, mapped
// after its room is reserved: a full disk shows before any decoding.
uint8_t* EntryDecoding::WholeTarget(bool mapped, const Entry& e, Sink& sink, bool& reserved, Result& full)
{
    PendingFile* const out = sink.File();
    uint8_t* target = nullptr;
    if (mapped) {
        Result map = out ? out->Map(e.size, target) : Failure(Fault::Refused, Doing::Writing);
        if (map.DiskFull())
            full = std::move(map);
        return target;
    }
    target = whole_.Get(size_t(e.size) + 1);
    // A large file's room, too, is known before any decoding.
    if (target && out && e.size >= kPageMemoryMin) {
        Result room = out->Reserve(e.size);
        reserved = room.Ok();
        if (room.DiskFull())
            full = std::move(room);
    }
    return target;
}

Result EntryDecoding::InflateWhole(bool mapped, const Entry& e, const Stored& s, Sink& sink, bool& stream,
                                   const uint8_t*& packed)
{
    PendingFile* const out = sink.File();
    Result full;
    bool reserved = false;
    uint8_t* const target = WholeTarget(mapped, e, sink, reserved, full);
    if (!full.Ok())
        return full;
    // The file goes back to being written as usual.
    auto giveUp = [&] {
        if (mapped)
            out->Unmap();
        else if (reserved)
            out->Cut(0);
    };
    uint8_t* const stored = target ? packed_.Get(size_t(s.length) + 1) : nullptr;
    stream = !stored;
    if (stream) {
        if (target)
            giveUp();
        return {};
    }
    size_t actual = 0;
    {
        // The output's pages come in on another core while the stored
        // bytes are read and decoded.
        std::unique_ptr<fresh_pages::PopulateAhead> populate;
        if (!mapped && e.size >= kPageMemoryMin)
            populate = std::make_unique<fresh_pages::PopulateAhead>(target, size_t(e.size));
        if (Result read = file_.ReadAt(s.offset, stored, size_t(s.length)); !read.Ok())
            return read;
        if (s.decrypt)
            s.decrypt(stored, size_t(s.length));
        // Damaged data go to the streaming decoder, from the bytes read
        // here: it tells where the damage is.
        stream = !inflater_.Decode(stored, size_t(s.length), target, size_t(e.size), actual);
    }
    if (stream) {
        giveUp();
        packed = stored;
        return {};
    }
    for (size_t off = 0; off < actual; off += kSlice)
        if (!sink.Put(target + off, std::min(kSlice, actual - off), !mapped))
            return sink.StopReason();
    if (mapped)
        out->Mapped(actual);
    else if (reserved)
        out->Cut(actual);
    return {};
}

Result EntryDecoding::Stream(bool piped, const Entry& e, MethodDecoder& decoder, const Stored& s, Sink& sink,
                             const uint8_t* packed)
{
    // A large file's room is known before any decoding, as when it is
    // decoded whole (a size no stored bytes could make is no size to need
    // room for); it is taken as the file is written.
    PendingFile* const out = sink.File();
    if (out && !e.isSymlink && e.size >= kPageMemoryMin && SizeBelievable(e))
        if (Result room = out->CheckRoom(e.size); room.DiskFull())
            return room;
    StoredReader reader(file_, s, packed, input_);
    // Stored bytes cost their decoding thread only a copy: it checks them
    // too, and the calling thread only writes.
    uint32_t* const checkedByDecoder = piped && Method(e) == 0 ? &sink.Output().crc : nullptr;
    auto next = [&](const uint8_t*& in, size_t& n) { return reader.Next(in, n); };
    auto emit = [&](const uint8_t* p, size_t n) { return sink.Put(p, n, true, checkedByDecoder != nullptr); };
    const Fault fault = piped ? piped_.Run(decoder, e.size, next, emit, checkedByDecoder)
                              : DecodeStream(decoder, e.size, next, emit, buffer_);
    if (fault == Fault::NoMemory) {
        Result needs = Failure(Fault::NoMemory, Doing::Decoding);
        needs.needed = decoder.MemoryNeeded();
        // Its bytes are read back as they were written: on this thread.
        std::unique_ptr<MethodDecoder> inFile = WindowInFile(e, s, sink);
        if (!inFile)
            return needs;
        Result again = Stream(false, e, *inFile, s, sink, packed);
        again.needed = std::max(again.needed, needs.needed);
        return again;
    }
    if (fault != Fault::Stopped)
        return Failure(fault, Doing::Decoding);
    // Reading is the decoder's: what went wrong there is told once the
    // decoder has stopped.
    if (!reader.Failure().Ok() && sink.StopReason().fault == Fault::Stopped)
        return reader.Failure();
    return sink.StopReason();
}

Result EntryDecoding::Authenticate(WinZipAes& aes, const Stored& s)
{
    input_.resize(kStreamPiece);
    for (uint64_t at = aes.Given(); at < s.length;) {
        const size_t n = size_t(std::min<uint64_t>(s.length - at, kStreamPiece));
        if (Result read = file_.ReadAt(s.offset + at, input_.data(), n); !read.Ok())
            return read;
        aes.Decrypt(input_.data(), n);
        at += n;
    }
    uint8_t code[WinZipAes::kCodeSize];
    if (Result read = file_.ReadAt(s.offset + s.length, code, sizeof code); !read.Ok())
        return read;
    return aes.Authentic(code) ? Result{} : Failure(Fault::Damaged, Doing::Decoding);
}

} // namespace unz
