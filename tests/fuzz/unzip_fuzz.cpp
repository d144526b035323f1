// libFuzzer target: any bytes extracted as an archive into a scratch
// folder.  Every question is answered yes, so every path of the extractor
// runs; nothing may crash, hang, read astray or write outside the folder.
#include "unzdll.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" int32_t UnzDllExec(const TUnzCallRecord* record);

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

int Remove(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = "/tmp/unzip-fuzz-" + std::to_string(getpid());
    static const std::string archive = root + ".zip";
    static const std::string scratch = root + "/box/";
    FILE* f = std::fopen(archive.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    nftw(root.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);

    TUnzCallRecord rec{};
    rec.InterfaceVersion = UNZ_INTERFACE_VERSION;
    rec.CallbackProc = Yes;
    rec.ArchiveName = archive.c_str();
    rec.BaseFolder = scratch.c_str();
    UnzDllExec(&rec);
    // Nothing may have landed beside the scratch folder.
    if (access((root + "/evil").c_str(), F_OK) == 0)
        __builtin_trap();
    return 0;
}
