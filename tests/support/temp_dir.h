// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <string>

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

} // namespace testutil
