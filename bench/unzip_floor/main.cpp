// unzip_floor: the least time this machine can take to extract a zip
// archive, in parts that bench/unzip_compare.py prints beside the
// extracting tools.
//
//   unzip_floor ARCHIVE FOLDER [KEPT_FOLDER]
//
// D: one core decoding every entry into memory already allocated and
//    touched (no page faults): libdeflate for deflate, a copy for stored
//    entries, libbz2 and liblzma for bzip2, LZMA and xz (its blocks one
//    after another).
// W: putting the decoded files into FOLDER (fresh and empty) with plain
//    open/write/close, folders made as met.
// K: putting them into KEPT_FOLDER (made here: it must not exist) the
//    least way that keeps an extractor's promises: each file unnamed
//    (O_TMPFILE), written, given its time, then linked to its name.
// The packed bytes are read into memory before any part is timed, and the
// decoded bytes are checked against the archive's CRCs between the two.
// Prints one line, in seconds:  D=0.412345 W=0.298765 [K=0.456789]
//
// Exit status: 0 measured; 1 the archive can't be read, memory runs short or a file can't be
// written; 2 an entry's method (or encryption) is one no decoder here
// reads; 3 an entry decoded wrong; 64 usage.
#include "entry_decoding.h"
#include "plain_writing.h"
#include "zip_directory.h"

#include <libdeflate.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace unzfloor {
namespace {

enum Exit { kMeasured = 0, kCannot = 1, kUnsupported = 2, kWrong = 3, kUsage = 64 };

constexpr unsigned char kTouchByte = 0xA5; // not zero, so no one can hand back zero pages

enum class LoadStatus { Loaded, Failed };

struct Archive {
    LoadStatus status = LoadStatus::Loaded;
    std::vector<uint8_t> bytes;
};

Archive Load(const char* path)
{
    Archive archive;
    Descriptor file(open(path, O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!file.IsOpen() || fstat(file.Get(), &info) != 0) {
        archive.status = LoadStatus::Failed;
        return archive;
    }
    archive.bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < archive.bytes.size()) {
        ssize_t got = read(file.Get(), archive.bytes.data() + done, archive.bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            archive.status = LoadStatus::Failed;
            return archive;
        }
        done += size_t(got);
    }
    return archive;
}

const char* DirectoryProblem(DirectoryStatus status)
{
    switch (status) {
    case DirectoryStatus::Read: return "read";
    case DirectoryStatus::NoEndRecord: return "no end of central directory record";
    case DirectoryStatus::CutShort: return "a record or an entry's data is cut short";
    case DirectoryStatus::UnsafeName: return "an entry's name leaves the folder";
    }
    return "?";
}

// Every entry's decoded bytes, side by side in one allocation touched
// before timing starts.
class Outputs {
public:
    explicit Outputs(const std::vector<ZipEntry>& entries) : offsets_(entries.size())
    {
        size_t total = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            offsets_[i] = total;
            total += entries[i].size;
        }
        memory_.reset(new uint8_t[total]);
        std::memset(memory_.get(), kTouchByte, total);
    }
    uint8_t* For(size_t entry) { return memory_.get() + offsets_[entry]; }

private:
    std::vector<size_t> offsets_;
    std::unique_ptr<uint8_t[]> memory_;
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

const ZipEntry* FirstUnreadable(const std::vector<ZipEntry>& entries)
{
    for (const ZipEntry& entry : entries) {
        if (!entry.IsFolder() && !EntryDecoder::Reads(entry))
            return &entry;
    }
    return nullptr;
}

// The first entry whose decoding fails, or nullptr once all are decoded.
const ZipEntry* DecodeAll(const std::vector<ZipEntry>& entries, EntryDecoder& decoder, Outputs& outputs)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].IsFolder() && decoder.Decode(entries[i], outputs.For(i)) != DecodeStatus::Decoded)
            return &entries[i];
    }
    return nullptr;
}

const ZipEntry* FirstWrongCrc(const std::vector<ZipEntry>& entries, Outputs& outputs)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].IsFolder() && libdeflate_crc32(0, outputs.For(i), entries[i].size) != entries[i].crc32)
            return &entries[i];
    }
    return nullptr;
}

WriteResult WriteAll(const std::vector<ZipEntry>& entries, Outputs& outputs, int folder, Writing writing)
{
    PlainTree tree(folder, writing);
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        WriteResult result =
            entry.IsFolder() ? tree.MakeFolder(entry.name) : tree.WriteFile(entry.name, outputs.For(i), entry.size);
        if (result.status != WriteStatus::Written)
            return result;
    }
    return {};
}

// Puts the decoded entries into the folder at `path` as `writing` says:
// kMeasured with the seconds it took, or kCannot once it has said why.
int TimedWrite(const std::vector<ZipEntry>& entries, Outputs& outputs, const char* path, Writing writing,
               double& seconds)
{
    Descriptor folder(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        std::fprintf(stderr, "unzip_floor: %s: %s\n", path, std::strerror(errno));
        return kCannot;
    }
    auto start = std::chrono::steady_clock::now();
    WriteResult written = WriteAll(entries, outputs, folder.Get(), writing);
    seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (written.status != WriteStatus::Written) {
        std::fprintf(stderr, "unzip_floor: %s: %s\n", written.path.c_str(), std::strerror(written.error));
        return kCannot;
    }
    return kMeasured;
}

// `keptPath`: null, or the folder for K.
int Run(const char* archivePath, const char* folderPath, const char* keptPath)
{
    Archive archive = Load(archivePath);
    if (archive.status != LoadStatus::Loaded) {
        std::fprintf(stderr, "unzip_floor: %s: %s\n", archivePath, std::strerror(errno));
        return kCannot;
    }
    ZipDirectory directory = ReadZipDirectory(archive.bytes.data(), archive.bytes.size());
    if (directory.status != DirectoryStatus::Read) {
        std::fprintf(stderr, "unzip_floor: %s: %s\n", archivePath, DirectoryProblem(directory.status));
        return kCannot;
    }
    const std::vector<ZipEntry>& entries = directory.entries;
    if (const ZipEntry* entry = FirstUnreadable(entries)) {
        std::fprintf(stderr, "unzip_floor: %s: method %u%s is not decoded here\n", entry->name.c_str(), entry->method,
                     entry->flags & 1 ? ", encrypted," : "");
        return kUnsupported;
    }
    Outputs outputs(entries);
    EntryDecoder decoder; // its allocation is not decoding

    auto start = std::chrono::steady_clock::now();
    const ZipEntry* broken = DecodeAll(entries, decoder, outputs);
    auto decoded = std::chrono::steady_clock::now();
    if (!broken)
        broken = FirstWrongCrc(entries, outputs);
    if (broken) {
        std::fprintf(stderr, "unzip_floor: %s: decodes wrong\n", broken->name.c_str());
        return kWrong;
    }

    double plain = 0, kept = 0;
    if (TimedWrite(entries, outputs, folderPath, Writing::Plain, plain) != kMeasured)
        return kCannot;
    if (keptPath && mkdir(keptPath, 0777) != 0) {
        std::fprintf(stderr, "unzip_floor: %s: %s\n", keptPath, std::strerror(errno));
        return kCannot;
    }
    if (keptPath && TimedWrite(entries, outputs, keptPath, Writing::Kept, kept) != kMeasured)
        return kCannot;
    std::printf("D=%.6f W=%.6f", Seconds(decoded - start), plain);
    if (keptPath)
        std::printf(" K=%.6f", kept);
    std::printf("\n");
    return kMeasured;
}

} // namespace
} // namespace unzfloor

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: unzip_floor ARCHIVE FOLDER [KEPT_FOLDER]\n"
                             "  prints D=seconds W=seconds [K=seconds]: one core's decoding, plain\n"
                             "  open/write/close, and writing that keeps an extractor's promises\n");
        return unzfloor::kUsage;
    }
    try {
        return unzfloor::Run(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "unzip_floor: not enough memory to hold the archive and its decoded entries\n");
        return unzfloor::kCannot;
    }
}
