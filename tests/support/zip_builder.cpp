/*
 * Turns an Archive description into the bytes of a zip file, held in one string. Build walks the
 * entries once, appending local headers and data to the body while the matching central records
 * collect in a second string, which goes on after the last entry, followed by the end records.
 * Multi-byte numbers are written low byte first, and claimed values replace computed ones
 * unchecked.
 */
#include "zip_builder.h"

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testzip {

namespace {

// Keeps the low 16 bits and drops the rest silently: 0x12345 is written as the bytes 45 23.
void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

void Put64(std::string& s, uint64_t v)
{
    Put32(s, uint32_t(v));
    Put32(s, uint32_t(v >> 32));
}

} // namespace

uint32_t Crc32(const std::string& data)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

std::string Deflate(const std::string& data, int level)
{
    z_stream z{};
    // Negative window bits ask zlib for a raw stream without its header and checksum, the form a
    // zip entry holds.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The bound covers the worst case for this input, so the single Z_FINISH call has room to end
    // the stream.
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Entry File(const std::string& name, const std::string& data)
{
    Entry e;
    e.name = name;
    e.data = data;
    return e;
}

std::string Build(const Archive& a)
{
    std::string body = a.prefix, central;
    // With a 100-byte prefix the first entry's offset is 0, or 100 when storeOffsetWithPrefix is
    // set.
    const uint64_t base = a.storeOffsetWithPrefix ? 0 : a.prefix.size();
    for (const Entry& e : a.entries) {
        // Raw bytes go in as they stand, whatever the method; the CRC and plain size still come
        // from data unless claimed.
        const std::string stored =
            !e.rawCompressed.empty() ? e.rawCompressed : (e.method == 8 ? Deflate(e.data) : e.data);
        const uint32_t crc = e.claimCrc >= 0 ? uint32_t(e.claimCrc) : Crc32(e.data);
        const uint32_t csize = e.claimCompressed >= 0 ? uint32_t(e.claimCompressed) : uint32_t(stored.size());
        const uint32_t usize = e.claimSize >= 0 ? uint32_t(e.claimSize) : uint32_t(e.data.size());
        // With bit 3 set the local header holds zeros and the values follow the data; the central
        // record carries them either way.
        const bool descriptor = (e.flags & 8) != 0;
        const uint64_t offset = body.size() - base;
        if (e.writeLocal) {
            std::string local;
            Put32(local, 0x04034b50);
            Put16(local, 20);
            Put16(local, e.flags);
            Put16(local, e.method);
            Put16(local, e.dosTime);
            Put16(local, e.dosDate);
            Put32(local, descriptor ? 0 : crc);
            Put32(local, descriptor ? 0 : csize);
            Put32(local, descriptor ? 0 : usize);
            // An empty override means "same as central", so a local name can't be made empty while
            // the central one is not.
            const std::string& localName = e.localName.empty() ? e.name : e.localName;
            const std::string& localExtra = e.localExtra.empty() ? e.extra : e.localExtra;
            Put16(local, uint32_t(localName.size()));
            Put16(local, uint32_t(localExtra.size()));
            body += local + localName + localExtra + stored;
            if (descriptor) {
                Put32(body, 0x08074b50);
                Put32(body, crc);
                Put32(body, csize);
                Put32(body, usize);
            }
        }
        Put32(central, 0x02014b50);
        central += char(e.version);
        central += char(e.host);
        Put16(central, 20);
        Put16(central, e.flags);
        Put16(central, e.method);
        Put16(central, e.dosTime);
        Put16(central, e.dosDate);
        Put32(central, crc);
        Put32(central, csize);
        Put32(central, usize);
        Put16(central, uint32_t(e.name.size()));
        Put16(central, uint32_t(e.extra.size()));
        Put16(central, uint32_t(e.comment.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, e.externalAttributes);
        Put32(central, uint32_t(offset));
        central += e.name + e.extra + e.comment;
    }
    // Must be taken before the directory is appended, while the body still ends where it will
    // start.
    const uint64_t cdOffset = body.size() - base;
    body += central;
    const uint64_t count = a.claimTotalEntries >= 0 ? uint64_t(a.claimTotalEntries) : a.entries.size();
    if (a.zip64) {
        const uint64_t z64 = body.size() - base;
        Put32(body, 0x06064b50);
        // This size leaves out the signature and itself: 2+2+4+4 and four 8-byte fields make 44.
        Put64(body, 44 + a.zip64Extensible.size());
        Put16(body, 45);
        Put16(body, 45);
        Put32(body, 0);
        Put32(body, 0);
        Put64(body, count);
        Put64(body, count);
        Put64(body, central.size());
        Put64(body, cdOffset);
        body += a.zip64Extensible;
        Put32(body, 0x07064b50);
        Put32(body, 0);
        Put64(body, z64);
        Put32(body, 1);
    }
    Put32(body, 0x06054b50);
    Put16(body, a.thisDisk);
    Put16(body, a.cdStartDisk);
    // All ones send a reader to the zip64 record, so a claimed entry count then shows only there.
    Put16(body, a.zip64 ? 0xFFFF : uint32_t(count));
    Put16(body, a.zip64 ? 0xFFFF : uint32_t(count));
    Put32(body, a.zip64 ? 0xFFFFFFFF : uint32_t(central.size()));
    Put32(body, a.zip64 ? 0xFFFFFFFF : uint32_t(cdOffset));
    Put16(body, a.claimCommentLength >= 0 ? uint32_t(a.claimCommentLength) : uint32_t(a.comment.size()));
    return body + a.comment;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace testzip
