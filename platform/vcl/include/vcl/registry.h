// The current user's registry.
//
// On Windows it is the real one (RegCreateKeyExA, RegSetValueExA, ...), and
// HKEY, HKEY_CURRENT_USER, KEY_ALL_ACCESS and REG_BINARY are the system's.
// On POSIX the registry is one plain-text file, HKEY_CURRENT_USER.reg in
// $XDG_CONFIG_HOME/win32-registry ($HOME/.config when XDG_CONFIG_HOME is
// not set), in the layout of a registry export: "[key\path]" lines, each
// followed by its values as "name"=hex(type):bytes ("@" for the unnamed
// value).  Key paths and value names compare without regard to case.
// Every change rewrites the file through a temporary file and a rename, so
// a crash never leaves half a file.
#pragma once

#include "vcl/classes.h"

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include "winapi.h"
#endif

namespace vcl {

#ifdef _WIN32
using ::HKEY;
#else
using HKEY = uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr unsigned KEY_ALL_ACCESS = 0xF003F;
constexpr uint32_t REG_BINARY = 3;
#endif

class ERegistryException : public Exception {
    using Exception::Exception;
};

class TRegistry : public TObject {
public:
    explicit TRegistry(unsigned access = KEY_ALL_ACCESS) : Access(access) {}
    HKEY RootKey = HKEY_CURRENT_USER;
    unsigned Access;

    // A leading '\' starts from the root.  False when the key is missing
    // and `canCreate` is false, or when it can't be created.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey()
    {
        open_ = false;
        currentKey_.clear();
    }
    bool ValueExists(const std::string& name);
    bool DeleteValue(const std::string& name);
    // Raises ERegistryException "Failed to set data for '%s'" on failure.
    void WriteBinaryData(const std::string& name, const void* buffer, int size);
    // Reads back a binary value; false when it is missing.
    bool ReadBinaryData(const std::string& name, std::vector<uint8_t>& data);

#ifndef _WIN32
    // The file behind HKEY_CURRENT_USER.
    static std::string StorePath();
#endif

private:
    std::string currentKey_;
    bool open_ = false;
};

} // namespace vcl
