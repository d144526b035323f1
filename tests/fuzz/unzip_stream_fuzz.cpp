// libFuzzer target: any bytes read as an archive from a stream
// (UnzDllExecStream) into a scratch folder, in pieces whose size the first
// byte picks.  Every question is answered yes; nothing may crash, hang,
// read astray or write outside the folder.
#include "unzdll.h"

#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

extern "C" int32_t UnzDllExecStream(const TUnzCallRecord* record, const TUnzStreamRecord* stream);

namespace {

int32_t UNZ_CALL Yes(TUnzCallbackRecord* r)
{
    switch (r->ActionCode) {
    case UNZ_ACTION_PASSWORD:
        UnzSetText(r, "password", 8);
        r->FlagWord = r->ValueWord > 1; // two tries, then give up
        break;
    case UNZ_ACTION_CRC_ERROR: r->FlagWord = 1; break;
    case UNZ_ACTION_OVERWRITE: r->ValueWord = 1; break;
    default: break;
    }
    return 0;
}

struct Bytes {
    const uint8_t* data;
    size_t size, piece, at;
};

int32_t UNZ_CALL Read(void* ref, void* buffer, uint32_t size)
{
    Bytes& b = *static_cast<Bytes*>(ref);
    const size_t n = std::min({size_t(size), b.piece, b.size - b.at});
    std::memcpy(buffer, b.data + b.at, n);
    b.at += n;
    return int32_t(n);
}

int Remove(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = "/tmp/unzip-stream-fuzz-" + std::to_string(getpid());
    static const std::string scratch = root + "/box/";
    if (size == 0)
        return 0;
    nftw(root.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    Bytes bytes{data + 1, size - 1, size_t(data[0]) * 97 + 1, 0};
    TUnzStreamRecord stream{sizeof stream, &bytes, Read};
    TUnzCallRecord rec = UnzNewCallRecord(nullptr, Yes);
    rec.BaseFolder = scratch.c_str();
    UnzDllExecStream(&rec, &stream);
    // Nothing may have landed beside the scratch folder.
    if (access((root + "/evil").c_str(), F_OK) == 0)
        __builtin_trap();
    return 0;
}
