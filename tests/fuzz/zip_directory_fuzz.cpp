// libFuzzer target: any bytes given to the zip component as an archive.
// Whatever they are, selecting them ends in a ZipException, a platform
// exception or a directory: never a crash, a hang or a stray read.
#include "Zip.h"
#include "vcl/scripted.h"

#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vcl::scripted::Use();
    // Prompts for disks are cancelled: a fuzzer is no user to change them.
    vcl::scripted::SetDefaultAnswer(IDCANCEL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/zipdir-fuzz-" + std::to_string(getpid()) + ".zip";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TZip zip(nullptr);
    try {
        zip.SetArchivePath(path);
        // What was read must hold together.
        for (const auto& info : zip.FileInfoList)
            if (info->CentralHeader[0] != 'P')
                __builtin_trap();
    } catch (const vcl::Exception&) {
    }
    vcl::scripted::ClearBoxes();
    return 0;
}
