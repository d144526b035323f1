// Drive and volume queries: the local file system is one fixed disk.
#include "winapi.h"
#include "winapi_hooks.h"

#include <sys/statvfs.h>

#include <cstring>
#include <mutex>

namespace {

// Answers drive type and volume information from the installed hooks where there are any, and
// otherwise with fixed values for a root that is null, empty or starts with '/'. Each of these
// queries works on its own copy of the hooks, taken under the mutex. Free space bypasses the hooks
// and comes from statvfs.
std::mutex g_mutex;
WIN32_VOLUME_HOOKS g_hooks;
bool g_hooked = false;

bool Local(LPCSTR root)
{
    return !root || !*root || root[0] == '/';
}

// Copies under the lock so that callbacks run without it: a hook may itself call
// Win32SetVolumeHooks. A query under way can still use the old hooks and context after they are
// replaced.
bool Hooks(WIN32_VOLUME_HOOKS& out)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    out = g_hooks;
    return g_hooked;
}

} // namespace

extern "C" {

void WINAPI Win32SetVolumeHooks(const WIN32_VOLUME_HOOKS* hooks)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Null leaves the old hooks stored but makes the queries ignore them.
    g_hooked = hooks != nullptr;
    if (hooks)
        g_hooks = *hooks;
}

UINT WINAPI GetDriveTypeA(LPCSTR root)
{
    WIN32_VOLUME_HOOKS h;
    if (Hooks(h) && h.driveType)
        return h.driveType(h.context, root ? root : "");
    return Local(root) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

BOOL WINAPI GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                                  LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                                  DWORD fileSystemNameSize)
{
    char label[256] = "";
    WIN32_VOLUME_HOOKS h;
    if (Hooks(h) && h.volumeLabel) {
        if (!h.volumeLabel(h.context, root ? root : "", label, sizeof label))
            return FALSE;
        label[sizeof label - 1] = '\0';
    } else if (!Local(root)) {
        return FALSE;
    }
    if (volumeName && volumeNameSize) {
        std::strncpy(volumeName, label, volumeNameSize - 1);
        volumeName[volumeNameSize - 1] = '\0';
    }
    if (serial)
        *serial = 0;
    if (maxComponentLength)
        *maxComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0;
    if (fileSystemName && fileSystemNameSize) {
        // strncpy writes no terminator when it truncates, hence the next line: size 4 gives "pos".
        std::strncpy(fileSystemName, "posix", fileSystemNameSize - 1);
        fileSystemName[fileSystemNameSize - 1] = '\0';
    }
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                                PULARGE_INTEGER totalFreeBytes)
{
    struct statvfs fs;
    if (statvfs(directory && *directory ? directory : ".", &fs) != 0)
        return FALSE;
    // f_bavail leaves out blocks reserved for privileged users, which f_bfree counts; both are in
    // f_frsize units.
    if (freeToCaller)
        freeToCaller->QuadPart = uint64_t(fs.f_bavail) * fs.f_frsize;
    if (totalBytes)
        totalBytes->QuadPart = uint64_t(fs.f_blocks) * fs.f_frsize;
    if (totalFreeBytes)
        totalFreeBytes->QuadPart = uint64_t(fs.f_bfree) * fs.f_frsize;
    return TRUE;
}

} // extern "C"
