#include "batch.h"

#include "archive.h"
#include "archive_file.h"
#include "caller.h"
#include "decode_ahead.h"
#include "decoders.h"
#include "dos_time.h"
#include "entry_decoding.h"
#include "entry_names.h"
#include "entry_plan.h"
#include "output_tree.h"
#include "size_bounds.h"
#include "stream_order.h"
#include "stream_spool.h"
#include "text_encoding.h"
#include "unz_result.h"
#include "winzip_aes.h"
#include "zip_crypto.h"

#include <algorithm>
#include <cstddef>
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

constexpr size_t kLinkLimit = 4095;

// Why a decoded entry is damaged, if it is.
enum class Damage { None, Undecodable, Forged, Size, Crc };

// `decoded`: how decoding went; `authentic`: what the WinZip AES
// authentication code said (Damaged: it does not match).
Damage DamageOf(const Entry& e, const Result& decoded, const Result& authentic, const EntryOutput& output)
{
    const bool crcChecked = !e.aes || e.aesVersion == 1; // AE-2 leaves it to the code
    if (decoded.fault == Fault::Damaged)
        return Damage::Undecodable;
    if (authentic.fault == Fault::Damaged)
        return Damage::Forged;
    if (output.written != e.size)
        return Damage::Size;
    if (crcChecked && output.crc != e.crc)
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

class Batch {
public:
    explicit Batch(const TUnzCallRecord& r)
        : caller_(r), record_(r), options_(r.Options),
          testing_(!(r.Options & UNZ_OPT_LIST) && (r.Options & (UNZ_OPT_TEST | UNZ_OPT_TO_CALLER))),
          toCaller_(testing_ && (r.Options & UNZ_OPT_TO_CALLER))
    {
    }

    // The archive is the file ArchiveName names or, given `stream`, what
    // the stream brings.
    int32_t Run(const TUnzStreamRecord* stream)
    {
        const std::string archive = record_.ArchiveName ? CallerToUtf8(record_.ArchiveName) : "-";
        SpecList specs, excludes;
        ReadSpecs(specs, excludes);
        // Passwords stay the bytes the caller gave: they are keys, not names.
        if (record_.PasswordText && *record_.PasswordText)
            password_ = record_.PasswordText;

        ArchiveFile file;
        if (const std::optional<int32_t> refused =
                stream ? OpenStream(file, *stream, archive) : OpenFile(file, archive))
            return *refused;
        file_ = &file;
        Directory dir = ReadDirectory(file);
        bool cut = false; // a stream cut short: its whole entries are extracted from their local headers
        if (!dir.error.empty() && stream)
            cut = Salvage(file, dir);
        if (!dir.error.empty())
            return caller_.Refuse("\"" + archive + "\" is not a valid zip archive: " + dir.error +
                                  (stream ? " (a stream cut short ends so)" : ""));
        // A directory holding more entries than its end record counts: all
        // are extracted, but the archive is unsound and the batch no clean one.
        bool unsound = dir.entries.size() > dir.counted;
        if (unsound && !caller_.Message(UNZ_MSG_INVALID_ARCHIVE,
                                        "\"" + archive + "\": the end record counts " + std::to_string(dir.counted) +
                                            " entries but the directory holds " + std::to_string(dir.entries.size()) +
                                            "; extracting them all"))
            return extracted_;
        if (cut && !caller_.Message(UNZ_MSG_INVALID_ARCHIVE,
                                    "\"" + archive +
                                        "\" has no central directory to read (the stream was cut short, or the "
                                        "directory is damaged); extracting the entries that came whole, by their "
                                        "local headers"))
            return extracted_;
        unsound = unsound || cut; // a stream without its directory is no sound archive
        if (stream && !cut && !StreamAgrees(file, dir, archive, unsound))
            return extracted_;

        const Selection selected = Select(dir, specs, excludes);
        if (!ReportUnmatched(specs, UNZ_UNMATCHED_NAME) || !ReportUnmatched(excludes, UNZ_UNMATCHED_EXCLUSION))
            return extracted_;
        if (!caller_.Call(UNZ_ACTION_FILE_COUNT, Clamp32(selected.files)) ||
            !caller_.Call(UNZ_ACTION_BYTE_COUNT, Clamp32(selected.bytes)))
            return extracted_;
        if (options_ & UNZ_OPT_LIST)
            return ListAll(selected, unsound);
        return ExtractAll(file, selected, unsound);
    }

    // A failure of the library's own (out of memory, say) ended Run where
    // it was: said as an error, and no end of batch.  The result counts the
    // files put in place before it.
    int32_t BrokeOff(const char* cause)
    {
        if (!caller_.Cancelled())
            SayBrokenOff(record_, said_, cause);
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

    // Opens the archive file: nothing, or the batch's result when it is
    // refused.
    std::optional<int32_t> OpenFile(ArchiveFile& file, const std::string& archive)
    {
        int openError = 0;
        switch (file.Open(archive, openError)) {
        case ArchiveOpen::NotAFile: return caller_.Refuse("\"" + archive + "\" is not a file", UNZ_MSG_NO_ARCHIVE);
        case ArchiveOpen::Failed:
            return caller_.Refuse("cannot open \"" + archive + "\": " + SystemText(openError), UNZ_MSG_NO_ARCHIVE);
        case ArchiveOpen::Opened: break;
        }
        return std::nullopt;
    }

    // Reads the stream to its end into a spool beside the base folder.
    std::optional<int32_t> OpenStream(ArchiveFile& spool, const TUnzStreamRecord& stream, const std::string& archive)
    {
        const bool writes = !(options_ & UNZ_OPT_LIST) && !testing_;
        const std::string beside = writes && record_.BaseFolder ? CallerToUtf8(record_.BaseFolder) : "";
        int openError = 0;
        if (spool.OpenSpool(beside, openError) != ArchiveOpen::Opened)
            return caller_.Refuse("cannot make a file to keep \"" + archive + "\" in: " + SystemText(openError),
                                  UNZ_MSG_ERROR);
        const SpoolOutcome spooled = SpoolStream(stream, spool, [this] { return !caller_.Cancelled(); });
        switch (spooled.how) {
        case Spooled::Whole: streamStart_ = spooled.firstLocal; return std::nullopt;
        case Spooled::Stopped: return extracted_;
        case Spooled::ReadFailed: return caller_.Refuse("\"" + archive + "\" could not be read", UNZ_MSG_NO_ARCHIVE);
        case Spooled::NoLocalHeader:
            return caller_.Refuse("\"" + archive + "\" is not a zip archive: no entry begins in " +
                                      (spool.Size() > UNZ_STREAM_MOST_PREFIX
                                           ? "its first " + std::to_string(UNZ_STREAM_MOST_PREFIX >> 20) + " MiB"
                                           : std::string("it")),
                                  UNZ_MSG_NO_ARCHIVE);
        case Spooled::WriteFailed:
            return caller_.Refuse("\"" + archive + "\" could not be kept: " + Describe(spooled.written),
                                  spooled.written.DiskFull() ? UNZ_MSG_DISK_FULL : UNZ_MSG_ERROR);
        }
        return std::nullopt;
    }

    // A stream with no directory at its end was cut short: the entries that
    // came whole, told by their local headers, can still be had.  True when
    // there is one (`dir` then holds them).
    bool Salvage(const ArchiveFile& file, Directory& dir)
    {
        Directory whole = ReadLocalEntries(file, streamStart_);
        if (whole.entries.empty())
            return false;
        dir = std::move(whole);
        return true;
    }

    // A stream must show the archive its directory describes: where they
    // differ, the entries concerned are skipped, the rest extracted, and
    // the batch is no clean one (`unsound`).  False when cancelled.
    bool StreamAgrees(const ArchiveFile& file, Directory& dir, const std::string& archive, bool& unsound)
    {
        const StreamAgreement agreement = CheckStreamOrder(file, dir);
        if (agreement.disagreeing == 0 && !agreement.strayBytes)
            return true;
        unsound = true;
        std::string why = "\"" + archive + "\": its central directory disagrees with its local headers (";
        if (agreement.disagreeing)
            why += std::to_string(agreement.disagreeing) +
                   (agreement.disagreeing == 1 ? " entry differs" : " entries differ");
        if (agreement.strayBytes)
            why += std::string(agreement.disagreeing ? ", and " : "") + "bytes at offset " +
                   std::to_string(agreement.strayAt) + " belong to no entry of the directory";
        return caller_.Message(UNZ_MSG_INVALID_ARCHIVE,
                               why + "): a tool that reads it as a stream would see another archive; "
                                     "extracting only the entries both agree on");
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
                !caller_.Call(UNZ_ACTION_UNMATCHED, 0, list.names[k], unmatched ? flag : UNZ_UNMATCHED_EXCLUDED))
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
            caller_.Call(UNZ_ACTION_END_BATCH, 0);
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
        const Result opened = tree_.Open(base);
        if (!opened.Ok()) {
            caller_.Refuse(Describe(opened), opened.DiskFull() ? UNZ_MSG_DISK_FULL : UNZ_MSG_ERROR);
            return false;
        }
        // The caller deletes the archive by its name once the batch is
        // done: no entry may take its place.
        if (const std::optional<FileIdentity> archiveFile = file.Identity())
            tree_.Protect(*archiveFile);
        uint64_t free = 0;
        if (tree_.FreeBytes(free) && bytes > free) {
            caller_.Refuse("the selected files need " + std::to_string(bytes) + " bytes but only " +
                               std::to_string(free) + " are free: nothing was extracted",
                           UNZ_MSG_DISK_FULL);
            return false;
        }
        return true;
    }

    int32_t ExtractAll(const ArchiveFile& file, const Selection& selected, bool miscounted)
    {
        if (!OpenOutput(file, selected.bytes))
            return 0;
        // Its threads stop before the archive closes.
        EntryDecoding decoding(file);
        decoding_ = &decoding;
        if (DecodeAhead::WorthStarting(selected.files, selected.bytes) && !(options_ & UNZ_OPT_ONE_CORE)) {
            // Each file written ahead is held open until it is named.
            DecodeAhead::FileWriter writer = AheadWriter(selected);
            const size_t mostAhead =
                writer ? OutputTree::MostFilesAhead(DecodeAhead::kMostEntriesAhead) : DecodeAhead::kMostEntriesAhead;
            decoding.StartAhead(selected.entries, std::move(writer), mostAhead);
        }
        for (current_ = 0; current_ < selected.entries.size(); ++current_) {
            if (!Extract(*selected.entries[current_]) || caller_.Cancelled())
                return extracted_;
        }
        // A batch that could not read the archive to the end, or read an
        // unsound one, is no finished one.
        if (!readFailed_ && !miscounted)
            caller_.Call(UNZ_ACTION_END_BATCH, 0);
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

    // ---- Telling the caller ----

    bool Skip(const Entry& e, uint32_t reason, const std::string& why, uint32_t kind = UNZ_MSG_WARNING)
    {
        return caller_.Skip(e.name, reason, why, kind);
    }

    // The archive could not be read for this entry (it changed or shrank
    // since it was opened): the entry is damaged, the batch goes on but
    // does not end as a finished one.
    bool SkipUnreadable(const Entry& e, const Result& failure)
    {
        readFailed_ = true;
        return Skip(e, UNZ_SKIP_DAMAGED, Describe(failure), UNZ_MSG_ERROR);
    }

    // ---- One entry ----

    bool List(const Entry& e)
    {
        char head[96];
        std::snprintf(head, sizeof head, "%llu %llu %08x %04u-%02u-%02u %02u:%02u ",
                      static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.compressedSize),
                      unsigned(e.crc), 1980u + (e.dosDate >> 9), (e.dosDate >> 5) & 15u, e.dosDate & 31u,
                      unsigned(e.dosTime >> 11), (e.dosTime >> 5) & 63u);
        const uint32_t level = ((e.flags >> 1) & 3u) * UNZ_LIST_DEFLATE_LEVEL;
        const uint32_t flags = (e.isDirectory ? UNZ_LIST_FOLDER : 0) | (e.Encrypted() ? UNZ_LIST_ENCRYPTED : 0) | level;
        return caller_.Call(UNZ_ACTION_LIST_ENTRY, Method(e), head + e.name, flags);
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
    static Step Finished(bool goOn) { return goOn ? Step::Done : Step::Stop; }

    // One entry on its way through the batch.
    struct Job {
        explicit Job(const Entry& entry) : e(entry) {}
        const Entry& e;
        std::vector<std::string> parts;       // the name's safe components
        const OutputFolder* folder = nullptr; // where it is written (none when testing)
        std::unique_ptr<MethodDecoder> decoder;
        Replace replace = Replace::No;
        Stored stored;
        std::unique_ptr<ZipCrypto> crypto;
        std::unique_ptr<WinZipAes> aes;
        std::unique_ptr<PendingFile> pending; // none when testing
        uint32_t mode = 0644;
        EntryOutput output;
        Result decoded;   // how decoding went
        Result authentic; // what the WinZip AES code said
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
        // A test writes nothing, so names matter only to an extraction.
        if (!testing_) {
            const NameProblem problem = SafeComponents(e.name, job.parts);
            // "./" and the like name the base folder itself: nothing to do.
            if (problem == NameProblem::Empty && e.isDirectory)
                return Step::Done;
            if (problem != NameProblem::None)
                return Finished(Skip(e, UNZ_SKIP_UNSAFE_NAME, NameProblemText(problem, e.name)));
            if (options_ & UNZ_OPT_JUNK_PATHS)
                job.parts.erase(job.parts.begin(), job.parts.end() - 1);
            std::string component;
            if (const NameProblem unwritable = OutputTree::Unwritable(job.parts, component);
                unwritable != NameProblem::None)
                return Finished(Skip(e, UNZ_SKIP_UNSAFE_NAME, NameProblemText(unwritable, component)));
        }
        if (!e.problem.empty())
            return Finished(Skip(e, e.overlaps ? UNZ_SKIP_OVERLAP : UNZ_SKIP_DAMAGED, e.problem));
        // As the unzip command does: the central name is the one written.
        if (e.localName &&
            !caller_.Message(UNZ_MSG_WARNING, "\"" + e.name + "\": mismatching local filename (\"" + *e.localName +
                                                  "\"), continuing with central filename"))
            return Step::Stop;
        // Junked paths and freshening make no folder of their own.
        if (e.isDirectory && (testing_ || (options_ & (UNZ_OPT_JUNK_PATHS | UNZ_OPT_FRESHEN))))
            return Step::Done;
        if (e.isDirectory) {
            const Result made = tree_.Folder(job.parts, true, job.folder);
            return Finished(made.Ok() || Refused(e, made, UNZ_SKIP_WRITE_ERROR));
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
            return Finished(Skip(e, UNZ_SKIP_UNSUPPORTED,
                                 "it uses an encryption this library can't read (" +
                                     std::string(e.aes ? "AES" : "strong encryption") + ")"));
        job.decoder = MakeDecoder(Method(e), e.size);
        if (!job.decoder)
            return Finished(
                Skip(e, UNZ_SKIP_UNSUPPORTED,
                     "it is compressed with " + UnreadableMethodName(Method(e)) + ", which this library can't read"));
        if (e.isSymlink && !testing_ && !OutputTree::MakesLinks())
            return Finished(
                Skip(e, UNZ_SKIP_UNSUPPORTED, "it is a symbolic link, and links are not made on this system"));
        if (e.isSymlink && e.size > kLinkLimit)
            return Finished(Skip(e, UNZ_SKIP_UNSAFE_NAME, "its link target is too long"));
        return Step::Go;
    }

    // Announces the entry and finds the name it is written to: free, or
    // a file the caller lets it replace.
    Step FindTarget(Job& job)
    {
        const Entry& e = job.e;
        if (!caller_.Call(UNZ_ACTION_BEGIN_FILE, Clamp32(e.size), e.name))
            return Step::Stop;
        if (testing_)
            return Step::Go;
        if ((options_ & UNZ_OPT_FRESHEN) && !WayExists(job.parts))
            return Finished(Skip(e, UNZ_SKIP_NOT_PRESENT, kNothingToFreshen, UNZ_MSG_INFO));
        const Result found = tree_.Folder(job.parts, false, job.folder);
        if (!found.Ok())
            return Finished(Refused(e, found, UNZ_SKIP_UNSAFE_NAME));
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
            return Finished(Skip(e, UNZ_SKIP_DAMAGED, "its encryption header is missing"));
        uint8_t salt[16 + WinZipAes::kVerifierSize];
        if (const Result read = file_->ReadAt(job.stored.offset, salt, header); !read.Ok())
            return Finished(SkipUnreadable(e, read));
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
            return Finished(Skip(e, UNZ_SKIP_DAMAGED, "its encryption header is missing"));
        uint8_t header[12];
        if (const Result read = file_->ReadAt(job.stored.offset, header, sizeof header); !read.Ok())
            return Finished(SkipUnreadable(e, read));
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
        // The threads ahead take on no encrypted entry.
        std::unique_ptr<AheadEntry> ahead = job.stored.decrypt ? nullptr : decoding_->TakeAhead(current_);
        const bool writtenAhead = ahead && ahead->file; // the file has its bytes already
        if (!testing_) {
            const Result created = MakePending(job, ahead.get());
            if (!created.Ok())
                return Finished(Refused(e, created, UNZ_SKIP_WRITE_ERROR));
        }
        const bool splits = !(options_ & (UNZ_OPT_NO_SPLIT | UNZ_OPT_ONE_CORE));
        const Machine machine = decoding_->ThisMachine();
        const EntryPlan plan =
            PlanEntry(e, PlanInputs{job.stored.length, ahead != nullptr, !testing_, splits, decoding_->DecodingAhead()},
                      options_ & UNZ_OPT_ONE_CORE ? OneCore(machine) : machine);
        Sink::Deliver deliver;
        if (toCaller_)
            deliver = [this](const uint8_t* p, size_t n) { return caller_.Deliver(p, n); };
        Sink sink(
            e, writtenAhead ? nullptr : job.pending.get(), job.output,
            [this](size_t n) { return caller_.Produced(n, false); }, std::move(deliver));
        job.decoded = decoding_->Decode(plan, e, *job.decoder, job.stored, sink, std::move(ahead));
        decoding_->Shrink(); // the memory of a large entry goes back at once
        if (job.decoded.Ok() && job.aes) {
            job.authentic = decoding_->Authenticate(*job.aes, job.stored);
            if (job.authentic.fault == Fault::Unreadable)
                job.decoded = job.authentic;
        }
        return caller_.Cancelled() ? Step::Stop : AfterDecoding(e, job.decoded);
    }

    // Damage is for Verify to find; a failure to read or write, or a want
    // of memory, ends the entry.
    Step AfterDecoding(const Entry& e, const Result& decoded)
    {
        switch (decoded.fault) {
        case Fault::None:
        case Fault::Damaged: return Step::Go;
        case Fault::Stopped: return Step::Stop;
        case Fault::Unreadable: return Finished(SkipUnreadable(e, decoded));
        case Fault::NoMemory: return Finished(Skip(e, UNZ_SKIP_NO_MEMORY, Describe(decoded)));
        default: return Finished(Refused(e, decoded, UNZ_SKIP_WRITE_ERROR));
        }
    }

    // The file the entry goes to: the one written ahead when there is
    // one, else a new one.
    Result MakePending(Job& job, AheadEntry* ready)
    {
        if (ready && ready->file) {
            job.pending = std::move(ready->file);
            job.pending->Aim(*job.folder, job.parts.back());
            return {};
        }
        job.pending = std::make_unique<PendingFile>(*job.folder, job.parts.back());
        return job.pending->Create(job.mode);
    }

    // Damaged data are skipped, unless the caller keeps them (never when
    // testing).
    Step Verify(Job& job)
    {
        const Entry& e = job.e;
        if (!caller_.Produced(0, true))
            return Step::Stop;
        const Damage damage = DamageOf(e, job.decoded, job.authentic, job.output);
        if (damage == Damage::None)
            return Step::Go;
        bool keep = false;
        if (!testing_) {
            const std::optional<Caller::Answer> answer = caller_.Ask(UNZ_ACTION_CRC_ERROR, 0, e.name);
            if (!answer)
                return Step::Stop;
            keep = answer->flag == 1;
        }
        if (!keep)
            return Finished(
                Skip(e, UNZ_SKIP_DAMAGED, std::string("its data are damaged (") + DamageText(damage) + ")"));
        if (!caller_.Message(UNZ_MSG_WARNING, "\"" + e.name + "\" is damaged; kept as it came out"))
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
        if (e.isSymlink && !tree_.LinkStaysInside({job.parts.begin(), job.parts.end() - 1}, job.output.linkTarget))
            return Finished(Skip(e, UNZ_SKIP_UNSAFE_NAME, "its link points outside the folder"));
        return Finished(
            Place(e, *job.folder, job.parts.back(), *job.pending, job.mode, job.output.linkTarget, job.replace));
    }

    // What may become of the name an entry is written to.
    enum class Target {
        Free,    // nothing has it
        Replace, // a file has it, and the caller said to replace it
        Skipped, // it stays as it is: the entry was reported skipped
        Stop,    // the batch was cancelled
    };

    static constexpr char kNothingToFreshen[] = "no file of its name to freshen";

    // Whether every folder on a name's way is there already, as a file to
    // freshen needs; none is made to find out.
    bool WayExists(const std::vector<std::string>& parts)
    {
        const OutputFolder* at = nullptr;
        for (size_t k = 0; k + 1 < parts.size(); ++k) {
            int64_t mtime = 0;
            if (!tree_.Folder({parts.begin(), parts.begin() + ptrdiff_t(k)}, true, at).Ok() ||
                tree_.Probe(*at, parts[k], mtime) != Existing::Folder)
                return false;
        }
        return true;
    }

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
        case Existing::None:
            if (options_ & UNZ_OPT_FRESHEN)
                return skipped(UNZ_SKIP_NOT_PRESENT, kNothingToFreshen, UNZ_MSG_INFO);
            return Target::Free;
        case Existing::Folder:
            return skipped(UNZ_SKIP_WRITE_ERROR, "a folder of that name is in the way", UNZ_MSG_ERROR);
        case Existing::Protected:
            return skipped(UNZ_SKIP_WRITE_ERROR, "it would replace the archive being extracted", UNZ_MSG_ERROR);
        case Existing::File: break;
        }
        // As the unzip command does, a file's odd second meets a DOS time's
        // 2-second steps rounded up.
        if ((options_ & UNZ_OPT_TWO_SECONDS) && !e.hasUnixTime && (mtime & 1))
            ++mtime;
        const uint32_t older = mtime < EntryTime(e) ? 1 : 0;
        const std::optional<Caller::Answer> answer = caller_.Ask(UNZ_ACTION_OVERWRITE, 0, e.name, older);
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
        for (int attempt = 0; attempt < kTries; ++attempt) {
            const Result placed =
                e.isSymlink ? out.CommitLink(linkTarget, replace) : out.Commit(mode, EntryTime(e), replace);
            if (placed.Ok()) {
                ++extracted_;
                return true;
            }
            if (placed.fault != Fault::NameTaken)
                return Refused(e, placed, UNZ_SKIP_WRITE_ERROR);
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
    bool Refused(const Entry& e, const Result& failure, uint32_t inTheWay)
    {
        const std::string why = Describe(failure);
        if (failure.DiskFull()) {
            Skip(e, UNZ_SKIP_DISK_FULL, why, UNZ_MSG_DISK_FULL);
            return false;
        }
        if (failure.fault == Fault::NotAFolder)
            return Skip(e, inTheWay, why);
        return Skip(e, UNZ_SKIP_WRITE_ERROR, why, UNZ_MSG_ERROR);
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
            const std::optional<Caller::Answer> answer = caller_.Ask(UNZ_ACTION_PASSWORD, count, e.name);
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
        step = Finished(ok);
        return nullptr;
    }

    Caller caller_;
    const TUnzCallRecord& record_;
    const uint32_t options_;    // UNZ_OPT_... of Options
    const bool testing_;        // UNZ_OPT_TEST: decode and check, write nothing
    const bool toCaller_;       // UNZ_OPT_TO_CALLER: the decoded bytes go to the caller
    TUnzCallbackRecord said_{}; // a failure of the library's own, said without taking memory
    const ArchiveFile* file_ = nullptr;
    OutputTree tree_;
    DosTimes times_;
    EntryDecoding* decoding_ = nullptr;
    size_t current_ = 0; // the selected entry being extracted
    std::string password_, lastGood_;
    int32_t extracted_ = 0;
    bool readFailed_ = false;  // a read failed after the directory was read
    uint64_t streamStart_ = 0; // where a stream's first local header begins
};

} // namespace

int32_t RunBatch(const TUnzCallRecord& record, const TUnzStreamRecord* stream) noexcept
{
    if (!record.CallbackProc || (!record.ArchiveName && !stream) ||
        (stream && (stream->RecordSize < sizeof(TUnzStreamRecord) || !stream->ReadProc)))
        return 0;
    std::unique_ptr<Batch> batch;
    const char* cause = "an unexpected failure";
    try {
        batch = std::make_unique<Batch>(record);
        return batch->Run(stream);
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
