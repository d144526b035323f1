// TRegistry on the real registry.  Every call opens the current key afresh
// and closes it again, so no key handle outlives the call that needs it.
#include "vcl/registry.h"

#include "winapi.h"

namespace vcl {

namespace {

// An open registry key, closed when it goes.
class Key {
public:
    Key() = default;
    ~Key()
    {
        if (key_)
            RegCloseKey(key_);
    }
    // Copying is ruled out because two copies would close the same handle twice.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Hands the slot itself to the call that opens the key. The object must still be empty then: a
    // handle already in it would be overwritten and left open.
    HKEY* Out() { return &key_; }
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

// The path below the root: a leading '\' means the root itself.
std::string SubKey(const std::string& key)
{
    // Both ends are stripped, so "\Software\App\" becomes "Software\App" and a lone "\" becomes
    // the empty path, which opens the root key itself.
    std::string path = key;
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

bool OpenExisting(HKEY root, const std::string& path, REGSAM access, Key& key)
{
    return RegOpenKeyExA(root, path.c_str(), 0, access, key.Out()) == ERROR_SUCCESS;
}

bool Create(HKEY root, const std::string& path, REGSAM access, Key& key)
{
    return RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.Out(),
                           nullptr) == ERROR_SUCCESS;
}

} // namespace

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    // The old key is given up before the new one is tried. currentKey_ and open_ are set only on
    // success, and what lasts is the path, since k closes its handle on return.
    CloseKey();
    const std::string path = SubKey(key);
    Key k;
    if (!(canCreate ? Create(RootKey, path, Access, k) : OpenExisting(RootKey, path, Access, k)))
        return false;
    currentKey_ = path;
    open_ = true;
    return true;
}

bool TRegistry::ValueExists(const std::string& name)
{
    Key k;
    // The test of open_ comes first, so no key is touched without a current one. With no type,
    // data or size asked for, the query reports only whether the name is there.
    return open_ && OpenExisting(RootKey, currentKey_, KEY_QUERY_VALUE, k) &&
           RegQueryValueExA(k.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name)
{
    Key k;
    return open_ && OpenExisting(RootKey, currentKey_, KEY_SET_VALUE, k) &&
           RegDeleteValueA(k.get(), name.c_str()) == ERROR_SUCCESS;
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int size)
{
    Key k;
    // A negative size is refused before the cast to DWORD, where -1 would turn into 4294967295.
    // Creating rather than opening brings the key back if it was deleted since OpenKey.
    const bool ok = open_ && size >= 0 && Create(RootKey, currentKey_, KEY_SET_VALUE, k) &&
                    RegSetValueExA(k.get(), name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(buffer),
                                   DWORD(size)) == ERROR_SUCCESS;
    if (!ok)
        throw ERegistryException(Format("Failed to set data for '%s'", {name}));
}

bool TRegistry::ReadBinaryData(const std::string& name, std::vector<uint8_t>& data)
{
    Key k;
    DWORD type = 0, size = 0;
    if (!open_ || !OpenExisting(RootKey, currentKey_, KEY_QUERY_VALUE, k) ||
        RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // The first query, without a buffer, gave the size to allocate. If the value grows before the
    // second query, that one fails and the caller's data stays as it was.
    std::vector<uint8_t> bytes(size);
    if (RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
        return false;
    // The second query puts the count it really copied into size, so a value that shrank in
    // between leaves no stale bytes at the end.
    bytes.resize(size);
    data = std::move(bytes);
    return true;
}

} // namespace vcl
