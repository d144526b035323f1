// ShellExecuteA "open": executables are started detached, other files go to
// the desktop's default application (xdg-open).  Programs are started with
// execv/execvp directly, never through a shell, so no text of the caller's
// is ever interpreted as a command.
#include "winapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitParameters(const char* parameters)
{
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = parameters ? parameters : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!cur.empty())
                out.push_back(cur), cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// An opener that ends with a failure within this time did not open the file.
constexpr int kOpenerGraceMs = 1500;

// Starts argv[0] (looked up in PATH when `search`) detached from this
// process: a grandchild in its own session, in `directory` when given.
// Returns 0 once it runs, else the errno of the failed step.  With
// `graceMs`, a program that exits with a failure within that time counts as
// failed too (returned as -1); one still running then counts as started.
int StartDetached(const std::vector<std::string>& args, const char* directory, bool search, int graceMs = 0)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return e;
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0)
            _exit(1);
        if (grandchild > 0) {
            for (int waited = 0; waited < graceMs; waited += 10) {
                int status = 0;
                const pid_t done = waitpid(grandchild, &status, WNOHANG);
                if (done == grandchild) {
                    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                        const int failed = -1;
                        (void)!write(report[1], &failed, sizeof failed);
                    }
                    break;
                }
                if (done < 0)
                    break;
                usleep(10000);
            }
            _exit(0);
        }
        int e = 0;
        if (directory && *directory && chdir(directory) != 0)
            e = errno;
        if (!e) {
            if (search)
                execvp(argv[0], argv.data());
            else
                execv(argv[0], argv.data());
            e = errno;
        }
        // The exec failed: tell the caller through the pipe (a failed
        // exec is also a failed exit: the first report is the one read).
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    // The pipe closes on a successful exec; a failure sends its errno.
    ssize_t n;
    while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == ssize_t(sizeof e))
        return e;
    return 0;
}

HINSTANCE Result(intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

} // namespace

extern "C" {

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, int)
{
    if (operation && std::strcmp(operation, "open") != 0)
        return Result(SE_ERR_NOASSOC);
    if (!file || !*file)
        return Result(SE_ERR_FNF);
    std::string path = file;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // A relative name is found from the folder the program is to start in.
    std::string where = path;
    if (path[0] != '/' && directory && *directory)
        where = std::string(directory) + "/" + path;
    // The program starts after changing folder: a relative path must not
    // be taken from that folder a second time.
    if (where[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return Result(SE_ERR_FNF);
        where = std::string(cwd) + "/" + where;
    }
    struct stat st;
    if (stat(where.c_str(), &st) != 0)
        return Result(SE_ERR_FNF);

    int error;
    if (S_ISREG(st.st_mode) && access(where.c_str(), X_OK) == 0) {
        // exec needs a path with a folder part, or it searches PATH.
        std::vector<std::string> args{where};
        for (auto& p : SplitParameters(parameters))
            args.push_back(p);
        error = StartDetached(args, directory, false);
    } else {
        error = StartDetached({"xdg-open", where}, directory, true, kOpenerGraceMs);
        if (error == ENOENT || error < 0)
            return Result(SE_ERR_NOASSOC); // no opener, or none for this file
    }
    if (error == ENOENT)
        return Result(SE_ERR_FNF);
    return Result(error ? SE_ERR_NOASSOC : 42);
}

} // extern "C"
