// A small tmpfs mounted on a folder for as long as the object lives, for
// tests of full disks and of folders on another file system.  Mounting
// needs root.
#pragma once

#include "support/temp_dir.h"

#include <sys/stat.h>

#include <string>

namespace testutil {

// Mounted on `dir` (made here), with tmpfs `options` (room for so many
// bytes and files).
struct SmallDisk {
    std::string dir;
    bool mounted = false;
    SmallDisk(const std::string& where, const std::string& options) : dir(where)
    {
        if (mkdir(dir.c_str(), 0755) == 0)
            mounted = Sh("mount -t tmpfs -o " + options + " tmpfs '" + dir + "'");
    }
    ~SmallDisk()
    {
        if (mounted)
            Sh("umount '" + dir + "'");
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
};

} // namespace testutil
