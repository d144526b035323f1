// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testutil {

namespace detail {

namespace fs = std::filesystem;

// Owner rights on everything below `p`, folders before their contents so
// that they can be listed; links are not followed.
inline void MakeRemovable(const fs::path& p)
{
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(p, ec);
    if (ec || fs::is_symlink(s))
        return;
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    if (!fs::is_directory(s))
        return;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
        MakeRemovable(it->path());
}

} // namespace detail

struct TempDir {
    std::string path;
    TempDir()
    {
        namespace fs = std::filesystem;
        std::random_device random;
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate = base / ("korrintest-" + std::to_string(random()));
            std::error_code ec;
            if (fs::create_directory(candidate, ec)) {
                fs::permissions(candidate, fs::perms::owner_all, ec); // the owner's alone
                path = candidate.string();
                return;
            }
        }
        throw std::runtime_error("no fresh folder under " + base.string());
    }
    ~TempDir()
    {
        detail::MakeRemovable(path);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Joined with '/', which Windows takes as a delimiter too.
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A path written with the platform's own delimiter, as the system gives
// paths back (the same text on POSIX).
inline std::string Native(const std::string& path)
{
    return std::filesystem::path(path).make_preferred().string();
}

// Runs a shell command of the test's own; true when it exits 0.  POSIX
// tests only: the commands are sh's.
inline bool Sh(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The names in a folder, sorted; empty when it is missing.
inline std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testutil
