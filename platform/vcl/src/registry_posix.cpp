// HKEY_CURRENT_USER kept in one text file in the user's configuration folder.
#include "vcl/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vcl {

namespace {

struct Value {
    std::string name; // as last written; "" is the key's unnamed value
    uint32_t type;
    std::vector<uint8_t> data;
};

struct Key {
    std::string path; // as first created
    std::vector<Value> values;
};

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool SameName(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

std::string NormalKey(std::string key)
{
    for (char& c : key)
        if (c == '/')
            c = '\\';
    while (!key.empty() && key.front() == '\\')
        key.erase(key.begin());
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

// A value name in quotes.  A quote and a backslash are escaped with a
// backslash, and so are the line breaks the one-line format can't hold.
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The quoted name that starts at line[pos]; pos ends past its closing
// quote.  False when the quote is never closed.
bool Unquote(const std::string& line, size_t& pos, std::string& name)
{
    for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
        if (line[pos] == '\\' && pos + 1 < line.size()) {
            const char c = line[++pos];
            name += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            name += line[pos];
        }
    }
    if (pos >= line.size())
        return false;
    ++pos;
    return true;
}

// One value line: @ or a quoted name, "=hex(TYPE):", then bytes in hex
// separated by commas.
bool ParseValue(const std::string& line, Value& v)
{
    size_t pos = 0;
    if (line[0] == '@')
        pos = 1;
    else if (line[0] != '"' || !Unquote(line, pos, v.name))
        return false;
    const size_t close = line.find("):", pos);
    if (line.compare(pos, 5, "=hex(") != 0 || close == std::string::npos)
        return false;
    const std::string type = line.substr(pos + 5, close - pos - 5);
    if (type.empty() || type.size() > 8 || type.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    v.type = uint32_t(std::strtoul(type.c_str(), nullptr, 16));
    std::istringstream bytes(line.substr(close + 2));
    std::string byte;
    while (std::getline(bytes, byte, ',')) {
        if (byte.empty() || byte.size() > 2 || byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        v.data.push_back(uint8_t(std::strtoul(byte.c_str(), nullptr, 16)));
    }
    return true;
}

// Reads the whole store; a missing file is an empty registry.  A file that
// is not in the store's format raises ERegistryException: better than
// taking a damaged store for an empty one and writing over it.
std::vector<Key> Load(const std::string& file)
{
    std::vector<Key> keys;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || (number == 1 && line.rfind("Windows Registry Editor", 0) == 0))
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            keys.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        Value v;
        if (keys.empty() || !ParseValue(line, v))
            throw ERegistryException(Format("The registry file \"%s\" is damaged at line %d", {file, number}));
        keys.back().values.push_back(std::move(v));
    }
    return keys;
}

bool MakeFolder(const std::string& dir)
{
    if (dir.empty())
        return false;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(dir.substr(0, slash)))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes the whole store through a temporary file and a rename.
bool Save(const std::string& file, const std::vector<Key>& keys)
{
    if (!MakeFolder(file.substr(0, file.rfind('/'))))
        return false;
    const std::string temp = file + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out)
            return false;
        out << "Windows Registry Editor Version 5.00\n";
        for (const Key& k : keys) {
            out << "\n[" << k.path << "]\n";
            for (const Value& v : k.values) {
                out << (v.name.empty() ? std::string("@") : Quote(v.name)) << "=hex(" << std::hex << v.type << "):";
                for (size_t i = 0; i < v.data.size(); ++i) {
                    char b[4];
                    std::snprintf(b, sizeof b, "%02x", v.data[i]);
                    out << (i ? "," : "") << b;
                }
                out << std::dec << "\n";
            }
        }
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

Key* Find(std::vector<Key>& keys, const std::string& path)
{
    for (Key& k : keys)
        if (SameName(k.path, path))
            return &k;
    return nullptr;
}

// Loads the store into `keys` and finds the open key in it; null when no
// key is open or the store doesn't have it.
Key* LoadOpenKey(bool open, const std::string& path, std::vector<Key>& keys)
{
    if (!open)
        return nullptr;
    keys = Load(TRegistry::StorePath());
    return Find(keys, path);
}

// The value of that name in the key, or none.
std::vector<Value>::iterator FindValue(Key& key, const std::string& name)
{
    return std::find_if(key.values.begin(), key.values.end(), [&](const Value& v) { return SameName(v.name, name); });
}

} // namespace

std::string TRegistry::StorePath()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/win32-registry/HKEY_CURRENT_USER.reg";
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    CloseKey();
    if (RootKey != HKEY_CURRENT_USER)
        return false;
    const std::string path = NormalKey(key);
    std::vector<Key> keys = Load(StorePath());
    if (!Find(keys, path)) {
        if (!canCreate)
            return false;
        keys.push_back({path, {}});
        if (!Save(StorePath(), keys))
            return false;
    }
    currentKey_ = path;
    open_ = true;
    return true;
}

bool TRegistry::ValueExists(const std::string& name)
{
    std::vector<Key> keys;
    Key* k = LoadOpenKey(open_, currentKey_, keys);
    return k && FindValue(*k, name) != k->values.end();
}

bool TRegistry::DeleteValue(const std::string& name)
{
    std::vector<Key> keys;
    Key* k = LoadOpenKey(open_, currentKey_, keys);
    if (!k)
        return false;
    auto it = FindValue(*k, name);
    if (it == k->values.end())
        return false;
    k->values.erase(it);
    return Save(StorePath(), keys);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int size)
{
    bool ok = open_ && size >= 0;
    if (ok) {
        std::vector<Key> keys = Load(StorePath());
        Key* k = Find(keys, currentKey_);
        if (!k) {
            keys.push_back({currentKey_, {}});
            k = &keys.back();
        }
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        Value v{name, REG_BINARY, std::vector<uint8_t>(bytes, bytes + size)};
        auto it = FindValue(*k, name);
        if (it != k->values.end())
            *it = v;
        else
            k->values.push_back(v);
        ok = Save(StorePath(), keys);
    }
    if (!ok)
        throw ERegistryException(Format("Failed to set data for '%s'", {name}));
}

bool TRegistry::ReadBinaryData(const std::string& name, std::vector<uint8_t>& data)
{
    std::vector<Key> keys;
    Key* k = LoadOpenKey(open_, currentKey_, keys);
    if (!k)
        return false;
    auto it = FindValue(*k, name);
    if (it == k->values.end())
        return false;
    data = it->data;
    return true;
}

} // namespace vcl
