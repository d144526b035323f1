// Which file a name or an open handle is, as the system tells files apart:
// the device and inode on POSIX, the volume serial number and file index
// on Windows.  Two names of one file (hard links) have the same identity.
#pragma once

#include <cstdint>

namespace unz {

struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;

    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};

} // namespace unz
