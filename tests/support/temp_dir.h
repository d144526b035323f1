// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

namespace testutil {

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/korrintestXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command of the test's own; true when it exits 0.
inline bool Sh(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The names in a folder (not "." and ".."), sorted; empty when it is missing.
inline std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testutil
