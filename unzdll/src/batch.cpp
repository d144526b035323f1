#include "batch.h"

#include "archive.h"
#include "archive_file.h"
#include "decode_ahead.h"
#include "decode_stream.h"
#include "decoder_memory.h"
#include "decoders.h"
#include "dos_time.h"
#include "entry_names.h"
#include "fresh_pages.h"
#include "lzma_in_file.h"
#include "output_tree.h"
#include "page_memory.h"
#include "raw_buffer.h"
#include "size_bounds.h"
#include "text_encoding.h"
#include "unz_text.h"
#include "crc32.h"
#include "piped_decode.h"
#include "stream_inflate.h"
#include "whole_inflate.h"
#include "winzip_aes.h"
#include "zip_crypto.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace unz {

namespace {

constexpr size_t kChunk = kStreamPiece; // decoding step and report threshold
constexpr size_t kSlice = 1024 * 1024;  // largest write between two reports
// Deflate is decoded in one go into memory up to this, beyond into a
// mapping of the file.  Memory is the faster of the two, but bounded by a
// share of the machine's: a large entry must not push the system into
// swapping.
uint64_t WholeBufferLimit()
{
    static const uint64_t limit =
        std::max<uint64_t>(DecodeAhead::kEntryLimit, std::min<uint64_t>(1u << 30, PhysicalMemory() / 8));
    return limit;
}
constexpr uint64_t kPackedLimit = 1u << 30; // stored bytes read whole up to this
constexpr size_t kLinkLimit = 4095;

uint32_t Clamp32(uint64_t v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

// The compression method of the stored bytes, under any AES encryption.
uint16_t Method(const Entry& e)
{
    return e.aes ? e.aesMethod : e.method;
}

// Decrypts stored bytes in place as they are read.
using Decrypt = std::function<void(uint8_t*, size_t)>;

// How decoding an entry went.
enum class Decoded {
    Whole,       // every stored byte decoded, as far as the decoder knows
    Damaged,     // the stored bytes can't be decoded (what came before was taken)
    NoMemory,    // decoding needs more memory than it may have
    Stopped,     // the batch was cancelled
    Unreadable,  // the archive could not be read
    DiskFull,    // writing found no room
    WriteFailed, // writing failed otherwise
};

Decoded WriteFailure(TreeResult result)
{
    return result == TreeResult::DiskFull ? Decoded::DiskFull : Decoded::WriteFailed;
}

// What the WinZip AES authentication code says.
enum class Authentic { Yes, Forged, Unreadable };

// Why a decoded entry is damaged, if it is.
enum class Damage { None, Undecodable, Forged, Size, Crc };

Damage DamageOf(const Entry& e, Decoded decoded, Authentic authentic, uint64_t written, uint32_t crc)
{
    const bool crcChecked = !e.aes || e.aesVersion == 1; // AE-2 leaves it to the code
    if (decoded == Decoded::Damaged)
        return Damage::Undecodable;
    if (authentic == Authentic::Forged)
        return Damage::Forged;
    if (written != e.size)
        return Damage::Size;
    if (crcChecked && crc != e.crc)
        return Damage::Crc;
    return Damage::None;
}

const char* DamageText(Damage damage)
{
    switch (damage) {
    case Damage::Undecodable: return "they cannot be decoded";
    case Damage::Forged: return "the authentication code does not match";
    case Damage::Size: return "the size does not match";
    case Damage::Crc: return "the CRC does not match";
    case Damage::None: break;
    }
    return "";
}

// Tells the caller, as an error, that the batch broke off on a failure of
// the library's own, and its cause.  Takes no memory: running out of it may
// be the cause.  The archive's name goes back in the caller's own encoding.
void SayBrokenOff(const TUnzCallRecord& record, TUnzCallbackRecord& said, const char* cause)
{
    std::memset(&said, 0, sizeof said);
    said.CallerRef = record.CallerRef;
    said.ActionCode = UNZ_ACTION_MESSAGE;
    said.ValueWord = UNZ_MSG_ERROR;
    std::snprintf(said.TextBuffer, sizeof said.TextBuffer,
                  "\"%s\" could not be extracted: the unzip library failed (%s)", record.ArchiveName, cause);
    record.CallbackProc(&said);
}

class Batch {
public:
    explicit Batch(const TUnzCallRecord& r)
        : record_(r), options_(r.Options), testing_((r.Options & (UNZ_OPT_TEST | UNZ_OPT_LIST)) == UNZ_OPT_TEST)
    {
    }

    int32_t Run()
    {
        const std::string archive = CallerToUtf8(record_.ArchiveName);
        SpecList specs, excludes;
        ReadSpecs(specs, excludes);
        // Passwords stay the bytes the caller gave: they are keys, not names.
        if (record_.PasswordText && *record_.PasswordText)
            password_ = record_.PasswordText;

        ArchiveFile file;
        std::string openError;
        switch (file.Open(archive, openError)) {
        case ArchiveOpen::NotAFile: return Fail("\"" + archive + "\" is not a file", UNZ_MSG_NO_ARCHIVE);
        case ArchiveOpen::Failed: return Fail("cannot open \"" + archive + "\": " + openError, UNZ_MSG_NO_ARCHIVE);
        case ArchiveOpen::Opened: break;
        }
        file_ = &file;
        Directory dir = ReadDirectory(file);
        if (!dir.error.empty())
            return Fail("\"" + archive + "\" is not a valid zip archive: " + dir.error);
        // A directory holding more entries than its end record counts: all
        // are extracted, but the archive is unsound and the batch no clean one.
        const bool miscounted = dir.entries.size() > dir.counted;
        if (miscounted &&
            !Message(UNZ_MSG_INVALID_ARCHIVE, "\"" + archive + "\": the end record counts " +
                                                  std::to_string(dir.counted) + " entries but the directory holds " +
                                                  std::to_string(dir.entries.size()) + "; extracting them all"))
            return extracted_;

        const Selection selected = Select(dir, specs, excludes);
        if (!ReportUnmatched(specs, UNZ_UNMATCHED_NAME) || !ReportUnmatched(excludes, UNZ_UNMATCHED_EXCLUSION))
            return extracted_;
        if (!Call(UNZ_ACTION_FILE_COUNT, Clamp32(selected.files)) ||
            !Call(UNZ_ACTION_BYTE_COUNT, Clamp32(selected.bytes)))
            return extracted_;
        if (options_ & UNZ_OPT_LIST)
            return ListAll(selected, miscounted);
        return ExtractAll(file, selected, miscounted);
    }

    // A failure of the library's own (out of memory, say) ended Run where
    // it was: said as an error, and no end of batch.  The result counts the
    // files put in place before it.
    int32_t BrokeOff(const char* cause)
    {
        if (!cancelled_)
            SayBrokenOff(record_, cb_, cause);
        return extracted_;
    }

private:
    // ---- The batch as a whole ----

    // Names the caller gave, which of them named an entry, and which named
    // one that no exclusion took away.
    struct SpecList {
        std::vector<std::string> names;
        std::vector<bool> used, kept;

        // Every name is tried, so that each one that names no entry is known.
        bool Selects(const std::string& entry, bool excluded)
        {
            bool hit = false;
            for (size_t k = 0; k < names.size(); ++k)
                if (unz::Selects(names[k], entry)) {
                    hit = used[k] = true;
                    kept[k] = kept[k] || !excluded;
                }
            return hit;
        }
    };

    // Specs, then exclusions: each null one counts in its place.
    void ReadSpecs(SpecList& specs, SpecList& excludes) const
    {
        const uint32_t given = record_.SpecArray ? record_.SpecCount : 0;
        const uint32_t excluded = (options_ & UNZ_OPT_EXCLUDE) ? std::min(record_.ExcludeCount, given) : 0;
        for (uint32_t i = 0; i < given; ++i)
            if (record_.SpecArray[i].Spec)
                (i < given - excluded ? specs : excludes).names.push_back(CallerToUtf8(record_.SpecArray[i].Spec));
        specs.used.assign(specs.names.size(), false);
        specs.kept = specs.used;
        excludes.used.assign(excludes.names.size(), false);
        excludes.kept = excludes.used;
    }

    // The entries a batch works on, and how many files and bytes they hold
    // (believable sizes only, the sum stopping at the largest count).
    struct Selection {
        std::vector<const Entry*> entries;
        uint64_t files = 0, bytes = 0;
    };

    static Selection Select(const Directory& dir, SpecList& specs, SpecList& excludes)
    {
        Selection selected;
        for (const Entry& e : dir.entries) {
            const bool excluded = excludes.Selects(e.name, false);
            const bool in = specs.Selects(e.name, excluded) || specs.names.empty();
            if (excluded || !in)
                continue;
            selected.entries.push_back(&e);
            if (!e.isDirectory) {
                ++selected.files;
                if (SizeBelievable(e))
                    selected.bytes = SaturatingAdd(selected.bytes, e.size);
            }
        }
        return selected;
    }

    // Tells the caller, when it asks to know, of each name that named no
    // entry (`flag` says whether they are names or exclusions), and of each
    // name whose every entry is excluded.  False when the batch was
    // cancelled.
    bool ReportUnmatched(const SpecList& list, uint32_t flag)
    {
        if (!(options_ & UNZ_OPT_UNMATCHED))
            return true;
        for (size_t k = 0; k < list.names.size(); ++k) {
            const bool unmatched = !list.used[k];
            if ((unmatched || !list.kept[k]) &&
                !Call(UNZ_ACTION_UNMATCHED, 0, list.names[k], unmatched ? flag : UNZ_UNMATCHED_EXCLUDED))
                return false;
        }
        return true;
    }

    int32_t ListAll(const Selection& selected, bool miscounted)
    {
        for (const Entry* e : selected.entries) {
            if (!List(*e))
                return extracted_;
            ++extracted_;
        }
        if (!miscounted)
            Call(UNZ_ACTION_END_BATCH, 0);
        return extracted_;
    }

    // Opens the output folder, when the batch writes, and checks there is
    // room for the selected files.  False when the batch is refused (and
    // said so).
    bool OpenOutput(const ArchiveFile& file, uint64_t bytes)
    {
        if (testing_)
            return true;
        const std::string base = record_.BaseFolder && *record_.BaseFolder ? CallerToUtf8(record_.BaseFolder) : "./";
        std::string why;
        const TreeResult opened = tree_.Open(base, why);
        if (opened != TreeResult::Done) {
            Fail(why, opened == TreeResult::DiskFull ? UNZ_MSG_DISK_FULL : UNZ_MSG_ERROR);
            return false;
        }
        // The caller deletes the archive by its name once the batch is
        // done: no entry may take its place.
        if (const std::optional<FileIdentity> archiveFile = file.Identity())
            tree_.Protect(*archiveFile);
        uint64_t free = 0;
        if (tree_.FreeBytes(free) && bytes > free) {
            Fail("the selected files need " + std::to_string(bytes) + " bytes but only " + std::to_string(free) +
                     " are free: nothing was extracted",
                 UNZ_MSG_DISK_FULL);
            return false;
        }
        return true;
    }

    int32_t ExtractAll(const ArchiveFile& file, const Selection& selected, bool miscounted)
    {
        if (!OpenOutput(file, selected.bytes))
            return 0;
        // Decoding ahead on the other cores; stopped before the archive closes.
        std::unique_ptr<DecodeAhead> ahead;
        if (DecodeAhead::Worthwhile() && selected.files > 1) {
            // Each file written ahead is held open until it is named.
            DecodeAhead::FileWriter writer = AheadWriter(selected);
            const size_t mostAhead =
                writer ? OutputTree::MostFilesAhead(DecodeAhead::kMostEntriesAhead) : DecodeAhead::kMostEntriesAhead;
            ahead = std::make_unique<DecodeAhead>(file, selected.entries, std::move(writer), mostAhead);
            if (!ahead->Running())
                ahead.reset();
        }
        ahead_ = ahead.get();
        for (current_ = 0; current_ < selected.entries.size(); ++current_) {
            if (!Extract(*selected.entries[current_]) || cancelled_)
                return extracted_;
        }
        // A batch that could not read the archive to the end, or read an
        // unsound one, is no finished one.
        if (!readFailed_ && !miscounted)
            Call(UNZ_ACTION_END_BATCH, 0);
        return extracted_;
    }

    // Whether the destination has room to spare for the files written
    // ahead and not yet named, besides the selected ones.  Without it files
    // are made one at a time, so that a batch that runs out of room stops
    // with the disk as full as it found it, and says which room ran out.
    bool RoomToWriteAhead(const Selection& selected) const
    {
        constexpr uint64_t kBlock = 4096; // a file's last block, part used
        const uint64_t entries = selected.entries.size();
        uint64_t bytes = 0, files = 0;
        const uint64_t needed = SaturatingAdd(selected.bytes, entries * kBlock + DecodeAhead::kMostBytesAhead);
        return tree_.FreeBytes(bytes) && bytes >= needed &&
               (!tree_.FreeFiles(files) || files >= entries + DecodeAhead::kMostEntriesAhead);
    }

    // Writes the selected files as they are decoded ahead, on the threads
    // that decode them: the calling thread then only names them.
    DecodeAhead::FileWriter AheadWriter(const Selection& selected)
    {
        if (testing_ || !RoomToWriteAhead(selected))
            return nullptr;
        const std::vector<const Entry*>& entries = selected.entries;
        std::vector<int64_t> times; // worked out here: the zone's cache is this thread's
        times.reserve(entries.size());
        for (const Entry* e : entries)
            times.push_back(EntryTime(*e));
        return [this, &entries, times = std::move(times)](size_t index, const uint8_t* data, size_t n) {
            return tree_.WriteUnnamed(FileMode(*entries[index]), times[index], data, n);
        };
    }

    // ---- Talking to the caller ----

    bool Call(uint32_t action, uint32_t value, const std::string& text = {}, uint32_t flag = 0)
    {
        if (cancelled_)
            return false;
        std::memset(&cb_, 0, offsetof(TUnzCallbackRecord, TextBuffer));
        cb_.CallerRef = record_.CallerRef;
        cb_.ActionCode = action;
        cb_.ValueWord = value;
        cb_.FlagWord = flag;
        // A name may hold a NUL, which would end the caller's C string.
        const std::string shown = Utf8ToCaller(UnzEscapeNul(text));
        UnzSetText(&cb_, shown.data(), shown.size());
        if (record_.CallbackProc(&cb_) == -1)
            cancelled_ = true;
        return !cancelled_;
    }

    // What the caller answered to a question.
    struct Answer {
        uint32_t value = 0; // ValueWord
        uint32_t flag = 0;  // FlagWord
        std::string text;   // TextBuffer, the caller's bytes as they are
    };

    // Asks the caller and takes the answer at once, before any other call
    // can overwrite it.  Nothing when the batch was cancelled.
    std::optional<Answer> Ask(uint32_t action, uint32_t value, const std::string& text = {}, uint32_t flag = 0)
    {
        if (!Call(action, value, text, flag))
            return std::nullopt;
        return Answer{cb_.ValueWord, cb_.FlagWord,
                      std::string(cb_.TextBuffer, strnlen(cb_.TextBuffer, sizeof cb_.TextBuffer))};
    }

    bool Message(uint32_t kind, const std::string& text) { return Call(UNZ_ACTION_MESSAGE, kind, text); }

    // The batch is refused as a whole: say why, and send no end of batch
    // (a refused batch must never look like a finished one).
    int32_t Fail(const std::string& why, uint32_t kind = UNZ_MSG_INVALID_ARCHIVE)
    {
        Message(kind, why);
        return 0;
    }

    bool Skip(const Entry& e, uint32_t reason, const std::string& why, uint32_t kind = UNZ_MSG_WARNING)
    {
        return Message(kind, "skipping \"" + e.name + "\": " + why) && Call(UNZ_ACTION_SKIPPED, reason, e.name);
    }

    // The archive could not be read for this entry (it changed or shrank
    // since it was opened): the entry is damaged, the batch goes on but
    // does not end as a finished one.
    bool SkipUnreadable(const Entry& e, const std::string& why)
    {
        readFailed_ = true;
        return Skip(e, UNZ_SKIP_DAMAGED, why, UNZ_MSG_ERROR);
    }

    // Reports output bytes, at most once per kChunk but at every slice.
    bool Produced(size_t n, bool flush)
    {
        pending_ += n;
        if (pending_ > 0 && (flush || pending_ >= kChunk)) {
            const uint64_t done = pending_;
            pending_ = 0;
            return Call(UNZ_ACTION_PROGRESS, Clamp32(done));
        }
        return true;
    }

    // ---- One entry ----

    bool List(const Entry& e)
    {
        char head[96];
        std::snprintf(head, sizeof head, "%llu %llu %08x %04u-%02u-%02u %02u:%02u ",
                      static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.compressedSize),
                      unsigned(e.crc), 1980u + (e.dosDate >> 9), (e.dosDate >> 5) & 15u, e.dosDate & 31u,
                      unsigned(e.dosTime >> 11), (e.dosTime >> 5) & 63u);
        const uint32_t flags = (e.isDirectory ? UNZ_LIST_FOLDER : 0) | (e.Encrypted() ? UNZ_LIST_ENCRYPTED : 0);
        return Call(UNZ_ACTION_LIST_ENTRY, Method(e), head + e.name, flags);
    }

    static uint32_t FileMode(const Entry& e) { return e.unixMode ? e.unixMode : 0644; }

    int64_t EntryTime(const Entry& e) { return e.hasUnixTime ? e.unixTime : times_.ToUnix(e.dosDate, e.dosTime); }

    // How an entry's step went.
    enum class Step {
        Go,   // on to the next step
        Done, // the entry is finished, extracted or skipped (and said so)
        Stop, // the batch stops
    };

    // An entry that ends with a report: done, unless the batch was cancelled.
    static Step Said(bool goOn) { return goOn ? Step::Done : Step::Stop; }

    // The stored bytes of an entry, decrypted as they are read when they
    // are encrypted.
    struct Stored {
        uint64_t offset = 0;
        uint64_t length = 0;
        Decrypt decrypt; // none when not encrypted
    };

    // How decoding an entry went, and what it gave.
    struct DecodeResult {
        Decoded how = Decoded::Whole;
        uint64_t written = 0;
        uint32_t crc = 0;
        std::string linkTarget;    // a link's decoded bytes
        std::string why;           // why writing or reading failed
        uint64_t memoryNeeded = 0; // what decoding needs, when it ran out
    };

    // One entry on its way through the batch.
    struct Job {
        explicit Job(const Entry& entry) : e(entry) {}
        const Entry& e;
        std::vector<std::string> parts;       // the name's safe components
        const OutputFolder* folder = nullptr; // where it is written (none when testing)
        std::unique_ptr<Decoder> decoder;
        Replace replace = Replace::No;
        Stored stored;
        std::unique_ptr<ZipCrypto> crypto;
        std::unique_ptr<WinZipAes> aes;
        std::unique_ptr<PendingFile> pending; // none when testing
        uint32_t mode = 0644;
        DecodeResult decoded;
        Authentic authentic = Authentic::Yes;
    };

    // False only when the batch must stop (cancelled, disk full).
    bool Extract(const Entry& e)
    {
        Job job(e);
        for (Step (Batch::*step)(Job&) : {&Batch::CheckName, &Batch::CheckSupported, &Batch::FindTarget,
                                          &Batch::UnlockStored, &Batch::DecodeEntry, &Batch::Verify, &Batch::Commit}) {
            const Step result = (this->*step)(job);
            if (result != Step::Go)
                return result == Step::Done;
        }
        return true;
    }

    // The name must be safe to write; a directory is made here.
    Step CheckName(Job& job)
    {
        const Entry& e = job.e;
        std::string why;
        // A test writes nothing, so names matter only to an extraction.
        if (!testing_) {
            const NameProblem problem = SafeComponents(e.name, job.parts, why);
            // "./" and the like name the base folder itself: nothing to do.
            if (problem == NameProblem::Empty && e.isDirectory)
                return Step::Done;
            if (problem != NameProblem::None)
                return Said(Skip(e, UNZ_SKIP_UNSAFE_NAME, why));
        }
        if (!testing_ && !OutputTree::Writable(job.parts, why))
            return Said(Skip(e, UNZ_SKIP_UNSAFE_NAME, why));
        if (!e.problem.empty())
            return Said(Skip(e, e.overlaps ? UNZ_SKIP_OVERLAP : UNZ_SKIP_DAMAGED, e.problem));
        // As the unzip command does: the central name is the one written.
        if (e.localName && !Message(UNZ_MSG_WARNING, "\"" + e.name + "\": mismatching local filename (\"" +
                                                         *e.localName + "\"), continuing with central filename"))
            return Step::Stop;
        if (e.isDirectory && testing_)
            return Step::Done;
        if (e.isDirectory) {
            const TreeResult made = tree_.Folder(job.parts, true, job.folder, why);
            return Said(made == TreeResult::Done || Refused(e, made, UNZ_SKIP_WRITE_ERROR, why));
        }
        return Step::Go;
    }

    // The library must read the entry's encryption and method, and make
    // its link.
    Step CheckSupported(Job& job)
    {
        const Entry& e = job.e;
        if ((e.flags & 0x40) ||
            (e.aes && (!WinZipAes::SaltSize(e.aesStrength) || e.aesVersion < 1 || e.aesVersion > 2)))
            return Said(Skip(e, UNZ_SKIP_UNSUPPORTED,
                             "it uses an encryption this library can't read (" +
                                 std::string(e.aes ? "AES" : "strong encryption") + ")"));
        std::string methodName;
        job.decoder = MakeDecoder(Method(e), e.size, methodName);
        if (!job.decoder)
            return Said(Skip(e, UNZ_SKIP_UNSUPPORTED,
                             "it is compressed with " + methodName + ", which this library can't read"));
        if (e.isSymlink && !testing_ && !OutputTree::MakesLinks())
            return Said(Skip(e, UNZ_SKIP_UNSUPPORTED, "it is a symbolic link, and links are not made on this system"));
        if (e.isSymlink && e.size > kLinkLimit)
            return Said(Skip(e, UNZ_SKIP_UNSAFE_NAME, "its link target is too long"));
        return Step::Go;
    }

    // Announces the entry and finds the name it is written to: free, or
    // a file the caller lets it replace.
    Step FindTarget(Job& job)
    {
        const Entry& e = job.e;
        if (!Call(UNZ_ACTION_BEGIN_FILE, Clamp32(e.size), e.name))
            return Step::Stop;
        if (testing_)
            return Step::Go;
        std::string why;
        const TreeResult found = tree_.Folder(job.parts, false, job.folder, why);
        if (found != TreeResult::Done)
            return Said(Refused(e, found, UNZ_SKIP_UNSAFE_NAME, why));
        switch (CheckTarget(e, *job.folder, job.parts.back())) {
        case Target::Stop: return Step::Stop;
        case Target::Skipped: return Step::Done;
        case Target::Replace: job.replace = Replace::Yes; break;
        case Target::Free: break;
        }
        return Step::Go;
    }

    // The stored bytes, and their decryption when they are encrypted.
    Step UnlockStored(Job& job)
    {
        job.stored.offset = job.e.dataOffset;
        job.stored.length = job.e.compressedSize;
        if (job.e.aes)
            return UnlockAes(job);
        if (job.e.Encrypted())
            return UnlockZipCrypto(job);
        return Step::Go;
    }

    // Salt and password verifier in front, the authentication code after.
    Step UnlockAes(Job& job)
    {
        const Entry& e = job.e;
        const size_t header = WinZipAes::SaltSize(e.aesStrength) + WinZipAes::kVerifierSize;
        if (job.stored.length < header + WinZipAes::kCodeSize)
            return Said(Skip(e, UNZ_SKIP_DAMAGED, "its encryption header is missing"));
        uint8_t salt[16 + WinZipAes::kVerifierSize];
        std::string why;
        if (!file_->ReadAt(job.stored.offset, salt, header, why))
            return Said(SkipUnreadable(e, why));
        Step step = Step::Go;
        job.aes = Unlock(
            e, [&](const std::string& password) { return WinZipAes::Unlock(e.aesStrength, password, salt); }, step);
        if (!job.aes)
            return step;
        job.stored.offset += header;
        job.stored.length -= header + WinZipAes::kCodeSize;
        job.stored.decrypt = [aes = job.aes.get()](uint8_t* p, size_t n) { aes->Decrypt(p, n); };
        return Step::Go;
    }

    Step UnlockZipCrypto(Job& job)
    {
        const Entry& e = job.e;
        if (job.stored.length < 12)
            return Said(Skip(e, UNZ_SKIP_DAMAGED, "its encryption header is missing"));
        uint8_t header[12];
        std::string why;
        if (!file_->ReadAt(job.stored.offset, header, sizeof header, why))
            return Said(SkipUnreadable(e, why));
        const uint8_t check = (e.flags & 8) ? uint8_t(e.dosTime >> 8) : uint8_t(e.crc >> 24);
        Step step = Step::Go;
        job.crypto = Unlock(
            e,
            [&](const std::string& password) {
                auto c = std::make_unique<ZipCrypto>(password);
                return c->Header(header, check) ? std::move(c) : nullptr;
            },
            step);
        if (!job.crypto)
            return step;
        job.stored.offset += 12;
        job.stored.length -= 12;
        job.stored.decrypt = [crypto = job.crypto.get()](uint8_t* p, size_t n) { crypto->Decrypt(p, p, n); };
        return Step::Go;
    }

    // Decodes the stored bytes into a new file (none when testing) and
    // checks the AES authentication code.  Failing to read or write ends
    // the entry.
    Step DecodeEntry(Job& job)
    {
        const Entry& e = job.e;
        job.mode = FileMode(e);
        std::unique_ptr<DecodedEntry> ready = TakeAhead(job.stored);
        const bool writtenAhead = ready && ready->file; // the file has its bytes already
        if (!testing_) {
            std::string why;
            const TreeResult created = MakePending(job, ready.get(), why);
            if (created != TreeResult::Done)
                return Said(Refused(e, created, UNZ_SKIP_WRITE_ERROR, why));
        }
        DecodeResult& r = job.decoded;
        r = Decode(e, *job.decoder, job.stored, writtenAhead ? nullptr : job.pending.get(), std::move(ready));
        // The memory of a large entry goes back at once.
        whole_.Shrink(DecodeAhead::kEntryLimit);
        packed_.Shrink(DecodeAhead::kEntryLimit);
        if (r.how == Decoded::Whole && job.aes) {
            job.authentic = Authenticate(*job.aes, job.stored.offset, job.stored.length, r.why);
            if (job.authentic == Authentic::Unreadable)
                r.how = Decoded::Unreadable;
        }
        if (cancelled_)
            return Step::Stop;
        switch (r.how) {
        case Decoded::Stopped: return Step::Stop;
        case Decoded::Unreadable: return Said(SkipUnreadable(e, r.why));
        case Decoded::DiskFull: return Said(Refused(e, TreeResult::DiskFull, UNZ_SKIP_WRITE_ERROR, r.why));
        case Decoded::WriteFailed: return Said(Refused(e, TreeResult::Failed, UNZ_SKIP_WRITE_ERROR, r.why));
        case Decoded::NoMemory:
            return Said(Skip(e, UNZ_SKIP_NO_MEMORY,
                             "it needs " + std::to_string(WholeMiB(r.memoryNeeded)) + " MiB of memory to decode"));
        case Decoded::Whole:
        case Decoded::Damaged: break;
        }
        return Step::Go;
    }

    // The file the entry goes to: the one written ahead when there is
    // one, else a new one.
    TreeResult MakePending(Job& job, DecodedEntry* ready, std::string& why)
    {
        if (ready && ready->file) {
            job.pending = std::move(ready->file);
            job.pending->Aim(*job.folder, job.parts.back());
            return TreeResult::Done;
        }
        job.pending = std::make_unique<PendingFile>(*job.folder, job.parts.back());
        return job.pending->Create(job.mode, why);
    }

    // Damaged data are skipped, unless the caller keeps them (never when
    // testing).
    Step Verify(Job& job)
    {
        const Entry& e = job.e;
        if (!Produced(0, true))
            return Step::Stop;
        const Damage damage = DamageOf(e, job.decoded.how, job.authentic, job.decoded.written, job.decoded.crc);
        if (damage == Damage::None)
            return Step::Go;
        bool keep = false;
        if (!testing_) {
            const std::optional<Answer> answer = Ask(UNZ_ACTION_CRC_ERROR, 0, e.name);
            if (!answer)
                return Step::Stop;
            keep = answer->flag == 1;
        }
        if (!keep)
            return Said(Skip(e, UNZ_SKIP_DAMAGED, std::string("its data are damaged (") + DamageText(damage) + ")"));
        if (!Message(UNZ_MSG_WARNING, "\"" + e.name + "\" is damaged; kept as it came out"))
            return Step::Stop;
        return Step::Go;
    }

    // Puts the entry in place; a test only counts it.
    Step Commit(Job& job)
    {
        const Entry& e = job.e;
        if (testing_) {
            ++extracted_;
            return Step::Done;
        }
        if (e.isSymlink && !tree_.LinkStaysInside({job.parts.begin(), job.parts.end() - 1}, job.decoded.linkTarget))
            return Said(Skip(e, UNZ_SKIP_UNSAFE_NAME, "its link points outside the folder"));
        return Said(
            Place(e, *job.folder, job.parts.back(), *job.pending, job.mode, job.decoded.linkTarget, job.replace));
    }

    // What may become of the name an entry is written to.
    enum class Target {
        Free,    // nothing has it
        Replace, // a file has it, and the caller said to replace it
        Skipped, // it stays as it is: the entry was reported skipped
        Stop,    // the batch was cancelled
    };

    // Looks at the name `leaf` in `folder` and, when a file has it, asks
    // the caller whether to replace it.  A folder and the archive being
    // read are never replaced.
    Target CheckTarget(const Entry& e, const OutputFolder& folder, const std::string& leaf)
    {
        auto skipped = [&](uint32_t reason, const std::string& why, uint32_t kind) {
            return Skip(e, reason, why, kind) ? Target::Skipped : Target::Stop;
        };
        int64_t mtime = 0;
        switch (tree_.Probe(folder, leaf, mtime)) {
        case Existing::None: return Target::Free;
        case Existing::Folder:
            return skipped(UNZ_SKIP_WRITE_ERROR, "a folder of that name is in the way", UNZ_MSG_ERROR);
        case Existing::Protected:
            return skipped(UNZ_SKIP_WRITE_ERROR, "it would replace the archive being extracted", UNZ_MSG_ERROR);
        case Existing::File: break;
        }
        const uint32_t older = mtime < EntryTime(e) ? 1 : 0;
        const std::optional<Answer> answer = Ask(UNZ_ACTION_OVERWRITE, 0, e.name, older);
        if (!answer)
            return Target::Stop;
        if (answer->value != 1)
            return skipped(UNZ_SKIP_EXISTS, "the existing file is kept", UNZ_MSG_INFO);
        return Target::Replace;
    }

    // Puts the written file (or link) in place under `leaf`.  A name that
    // appeared while it was written is an existing file like any other:
    // replaced only when the caller says so.
    bool Place(const Entry& e, const OutputFolder& folder, const std::string& leaf, PendingFile& out, uint32_t mode,
               const std::string& linkTarget, Replace replace)
    {
        constexpr int kTries = 4; // a name that keeps coming and going is given up
        std::string why;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            const TreeResult placed =
                e.isSymlink ? out.CommitLink(linkTarget, replace, why) : out.Commit(mode, EntryTime(e), replace, why);
            if (placed == TreeResult::Done) {
                ++extracted_;
                return true;
            }
            if (placed != TreeResult::NameTaken)
                return Refused(e, placed, UNZ_SKIP_WRITE_ERROR, why);
            switch (CheckTarget(e, folder, leaf)) {
            case Target::Stop: return false;
            case Target::Skipped: return true;
            case Target::Replace: replace = Replace::Yes; break;
            case Target::Free: break; // gone again: tried once more, still without replacing
            }
        }
        return Skip(e, UNZ_SKIP_WRITE_ERROR, "its name kept changing while it was written", UNZ_MSG_ERROR);
    }

    // Reports an entry the output tree refused; `inTheWay` is the skip
    // reason when a link or a file stands where a folder must be.  A full
    // disk ends the batch: false.
    bool Refused(const Entry& e, TreeResult result, uint32_t inTheWay, const std::string& why)
    {
        switch (result) {
        case TreeResult::DiskFull: Skip(e, UNZ_SKIP_DISK_FULL, why, UNZ_MSG_DISK_FULL); return false;
        case TreeResult::NotAFolder: return Skip(e, inTheWay, why);
        default: return Skip(e, UNZ_SKIP_WRITE_ERROR, why, UNZ_MSG_ERROR);
        }
    }

    // The password for an encrypted entry: the record's, the last one that
    // worked, then the user's (three tries).  `open` gives the decryption a
    // password opens, or null when it is wrong.  Null when the entry is
    // skipped, with `step` saying whether the batch goes on.
    template <class Open>
    auto Unlock(const Entry& e, Open open, Step& step) -> decltype(open(std::string()))
    {
        for (const std::string* known : {&password_, &lastGood_}) {
            if (known->empty())
                continue;
            if (auto c = open(*known))
                return c;
        }
        // Once a password has been tried and failed, giving up means the
        // password was wrong, not missing.
        bool triedOne = !password_.empty();
        for (uint32_t count = 3; count > 0; --count) {
            const std::optional<Answer> answer = Ask(UNZ_ACTION_PASSWORD, count, e.name);
            if (!answer) {
                step = Step::Stop;
                return nullptr;
            }
            if (answer->flag != 1)
                break;
            const std::string& given = answer->text;
            if (auto c = open(given)) {
                lastGood_ = given;
                return c;
            }
            triedOne = true;
        }
        const bool ok = triedOne ? Skip(e, UNZ_SKIP_WRONG_PASSWORD, "incorrect password")
                                 : Skip(e, UNZ_SKIP_NO_PASSWORD, "no password was given");
        step = Said(ok);
        return nullptr;
    }

    // Where decoded bytes go: checked, counted, reported, and written to
    // the file (or kept as a link's target).
    struct Sink {
        Batch& batch;
        const Entry& e;
        PendingFile* out; // none: only checked
        DecodeResult& r;
        // Why a step said to stop: the batch was cancelled, unless writing
        // or reading failed.
        Decoded stop = Decoded::Stopped;

        // `write` false when the bytes are in the file already, `checked`
        // when their CRC is known.
        bool Put(const uint8_t* p, size_t n, bool write, bool checked = false)
        {
            if (!checked)
                r.crc = Crc32(r.crc, p, n);
            if (e.isSymlink) {
                r.linkTarget.append(reinterpret_cast<const char*>(p), n);
            } else if (write && out) {
                const TreeResult result = out->Write(p, n, r.why);
                if (result != TreeResult::Done) {
                    stop = WriteFailure(result);
                    return false;
                }
            }
            r.written += n;
            return batch.Produced(n, false); // false: cancelled
        }
    };

    // Decodes the stored bytes into `out` (none: only checked, or written
    // ahead), at most the declared size plus one byte (which marks the
    // entry damaged); `ready` when a thread decoded them ahead.
    DecodeResult Decode(const Entry& e, Decoder& decoder, const Stored& stored, PendingFile* out,
                        std::unique_ptr<DecodedEntry> ready = nullptr)
    {
        DecodeResult r;
        Sink sink{*this, e, out, r};
        const uint8_t* packed = nullptr; // the stored bytes, when read whole
        if (ready)
            r.how = PutDecodedAhead(e, std::move(ready), sink);
        else if (std::optional<Decoded> whole = InflateWhole(e, stored, sink, packed))
            r.how = *whole;
        else
            r.how = DecodeStreamed(e, decoder, stored, sink, packed);
        return r;
    }

    // Whether the entry is large enough for its decoding and writing to
    // overlap on two cores.
    static bool Piped(const Entry& e) { return e.size >= PipedDecode::kMinSize && DecodeAhead::Worthwhile(); }

    // Whether deflate streamed and written alongside beats one call that
    // decodes the whole entry before any of it is written.
    static bool StreamsBest(const Entry& e) { return Method(e) == 8 && Piped(e) && InflateStreamsFast(); }

    // The entry as a thread decoded it ahead; null when none did.
    std::unique_ptr<DecodedEntry> TakeAhead(const Stored& stored)
    {
        return ahead_ && !stored.decrypt ? ahead_->Take(current_) : nullptr;
    }

    // Puts an entry decoded ahead, in the steps the streaming path reports
    // in.
    Decoded PutDecodedAhead(const Entry& e, std::unique_ptr<DecodedEntry> ready, Sink& sink)
    {
        sink.r.crc = ready->crc;
        for (size_t off = 0; off < e.size; off += kChunk)
            if (!sink.Put(ready->bytes.Data() + off, std::min<size_t>(kChunk, size_t(e.size) - off), true, true))
                return sink.stop;
        ahead_->Recycle(std::move(ready));
        return Decoded::Whole;
    }

    // Deflate in one call, when the declared sizes are believable and the
    // entry does not stream as fast: into memory, or for a very large entry
    // into the file itself, mapped after its space is reserved (a full disk
    // shows before any decoding).  Nothing when the entry is left to the
    // streaming decoder; damaged data go that way from the bytes read here,
    // left in `packed`.
    std::optional<Decoded> InflateWhole(const Entry& e, const Stored& s, Sink& sink, const uint8_t*& packed)
    {
        if (Method(e) != 8 || !inflater_.Available() || StreamsBest(e) || s.length > kPackedLimit || !SizeBelievable(e))
            return std::nullopt;
        PendingFile* out = sink.out;
        std::string& why = sink.r.why;
        uint8_t* target = nullptr;
        const bool mapped = e.size > WholeBufferLimit() && !e.isSymlink;
        // Testing maps nothing: a large entry then streams.
        if (mapped && out) {
            if (out->Map(e.size, target, why) == TreeResult::DiskFull)
                return Decoded::DiskFull;
        } else if (!mapped) {
            target = whole_.Get(size_t(e.size) + 1);
        }
        // A large file's room, too, is known before any decoding.
        bool reserved = false;
        if (target && !mapped && out && e.size >= kPageMemoryMin) {
            const TreeResult result = out->Reserve(e.size, why);
            if (result == TreeResult::DiskFull)
                return Decoded::DiskFull;
            reserved = result == TreeResult::Done;
        }
        // The file goes back to being written as usual.
        auto giveUp = [&] {
            if (mapped)
                out->Unmap();
            else if (reserved)
                out->Cut(0);
        };
        uint8_t* stored = target ? packed_.Get(size_t(s.length) + 1) : nullptr;
        if (!stored) {
            if (target)
                giveUp();
            return std::nullopt;
        }
        size_t actual = 0;
        {
            // The output's pages come in on another core while the stored
            // bytes are read and decoded.
            std::unique_ptr<fresh_pages::PopulateAhead> populate;
            if (!mapped && e.size >= kPageMemoryMin)
                populate = std::make_unique<fresh_pages::PopulateAhead>(target, size_t(e.size));
            if (!file_->ReadAt(s.offset, stored, size_t(s.length), why))
                return Decoded::Unreadable;
            if (s.decrypt)
                s.decrypt(stored, size_t(s.length));
            if (!inflater_.Decode(stored, size_t(s.length), target, size_t(e.size), actual)) {
                populate.reset();
                giveUp();
                packed = stored;
                return std::nullopt;
            }
        }
        for (size_t off = 0; off < actual; off += kSlice)
            if (!sink.Put(target + off, std::min(kSlice, actual - off), !mapped))
                return sink.stop;
        if (mapped)
            out->Mapped(actual);
        else if (reserved)
            out->Cut(actual);
        return Decoded::Whole;
    }

    // The streaming decoder: from the bytes read whole before (`packed`),
    // or piece by piece; for a large entry on a thread of its own, the
    // pieces written here as they come.  Reading is the decoder's: what
    // went wrong there is told once the decoder has stopped.
    Decoded DecodeStreamed(const Entry& e, Decoder& decoder, const Stored& s, Sink& sink, const uint8_t* packed,
                           bool mayPipe = true)
    {
        bool wholeRead = packed != nullptr;
        uint64_t remaining = wholeRead ? 0 : s.length;
        bool unreadable = false;
        std::string readFailure;
        // A large file's room is known before any decoding, as when it is
        // decoded whole (a size no stored bytes could make is no size to
        // need room for); it is taken as the file is written.
        if (sink.out && !e.isSymlink && e.size >= kPageMemoryMin && SizeBelievable(e) &&
            sink.out->CheckRoom(e.size, sink.r.why) == TreeResult::DiskFull)
            return Decoded::DiskFull;
        input_.resize(kChunk);
        auto next = [&](const uint8_t*& in, size_t& n) {
            if (wholeRead) {
                in = packed;
                n = size_t(s.length);
                wholeRead = false;
                return true;
            }
            n = size_t(std::min<uint64_t>(remaining, kChunk));
            if (n == 0)
                return true;
            if (!file_->ReadAt(s.offset + (s.length - remaining), input_.data(), n, readFailure)) {
                unreadable = true;
                return false;
            }
            if (s.decrypt)
                s.decrypt(input_.data(), n);
            in = input_.data();
            remaining -= n;
            return true;
        };
        // Stored bytes cost their decoding thread only a copy: it checks
        // them too, and the calling thread only writes.
        const bool piped = mayPipe && Piped(e);
        uint32_t* const checkedByDecoder = piped && Method(e) == 0 ? &sink.r.crc : nullptr;
        auto emit = [&](const uint8_t* p, size_t n) { return sink.Put(p, n, true, checkedByDecoder != nullptr); };
        const StreamResult result = piped ? piped_.Run(decoder, e.size, next, emit, checkedByDecoder)
                                          : DecodeStream(decoder, e.size, next, emit, buffer_);
        switch (result) {
        case StreamResult::Complete: return Decoded::Whole;
        case StreamResult::Damaged: return Decoded::Damaged;
        case StreamResult::NoMemory:
            sink.r.memoryNeeded = std::max(sink.r.memoryNeeded, decoder.MemoryNeeded());
            // Its bytes are read back as they were written: on this thread.
            if (std::unique_ptr<Decoder> inFile = WindowInFile(e, s, sink))
                return DecodeStreamed(e, *inFile, s, sink, packed, false);
            return Decoded::NoMemory;
        case StreamResult::Stopped: break;
        }
        if (unreadable && sink.stop == Decoded::Stopped) {
            sink.r.why = readFailure;
            return Decoded::Unreadable;
        }
        return sink.stop;
    }

    // For an LZMA entry whose dictionary liblzma can't have, being written
    // to a file with nothing written yet: a decoder that keeps the last
    // bytes in a ring (half the decoders' memory limit, 64 MiB at most) and
    // reads older ones back from the file.  Null for any other entry, and
    // for an encrypted one, whose decryption can't start over.
    static std::unique_ptr<Decoder> WindowInFile(const Entry& e, const Stored& s, const Sink& sink)
    {
        if (Method(e) != 14 || !sink.out || e.isSymlink || s.decrypt || sink.r.written != 0)
            return nullptr;
        const size_t ring = size_t(std::min<uint64_t>(DecoderMemoryLimit() / 2, 64u << 20));
        PendingFile* const out = sink.out;
        return MakeLzmaInFile(e.size, ring,
                              [out](uint64_t at, uint8_t* p, size_t n) { return out->ReadBack(at, p, n); });
    }

    // Checks the AES authentication code after the `length` encrypted bytes
    // at `offset`: it covers them all, the ones the decoder left unread too.
    Authentic Authenticate(WinZipAes& aes, uint64_t offset, uint64_t length, std::string& why)
    {
        input_.resize(kChunk);
        for (uint64_t at = aes.Given(); at < length;) {
            const size_t n = size_t(std::min<uint64_t>(length - at, kChunk));
            if (!file_->ReadAt(offset + at, input_.data(), n, why))
                return Authentic::Unreadable;
            aes.Decrypt(input_.data(), n);
            at += n;
        }
        uint8_t code[WinZipAes::kCodeSize];
        if (!file_->ReadAt(offset + length, code, sizeof code, why))
            return Authentic::Unreadable;
        return aes.Authentic(code) ? Authentic::Yes : Authentic::Forged;
    }

    const TUnzCallRecord& record_;
    const uint32_t options_; // UNZ_OPT_... of Options
    const bool testing_;     // UNZ_OPT_TEST: decode and check, write nothing
    TUnzCallbackRecord cb_{};
    const ArchiveFile* file_ = nullptr;
    OutputTree tree_;
    DosTimes times_;
    DecodeAhead* ahead_ = nullptr;
    size_t current_ = 0; // the selected entry being extracted
    WholeInflater inflater_;
    PipedDecode piped_;
    RawBuffer whole_, packed_; // a whole entry's output, and its stored bytes
    std::vector<uint8_t> buffer_, input_;
    std::string password_, lastGood_;
    uint64_t pending_ = 0;
    int32_t extracted_ = 0;
    bool cancelled_ = false;
    bool readFailed_ = false; // a read failed after the directory was read
};

} // namespace

int32_t RunBatch(const TUnzCallRecord& record) noexcept
{
    if (!record.CallbackProc || !record.ArchiveName)
        return 0;
    std::unique_ptr<Batch> batch;
    const char* cause = "an unexpected failure";
    try {
        batch = std::make_unique<Batch>(record);
        return batch->Run();
    } catch (const std::bad_alloc&) {
        cause = "not enough memory";
    } catch (const std::exception& failure) {
        cause = failure.what();
    } catch (...) {
    }
    if (batch)
        return batch->BrokeOff(cause);
    TUnzCallbackRecord said;
    SayBrokenOff(record, said, cause);
    return 0;
}

} // namespace unz
