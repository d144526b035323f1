// ShellExecuteA "open": executables are started detached, other files go to
// the desktop's default application (xdg-open), whose verdict is awaited
// while the caller's windows are served.  Programs are started with
// execv/execvp directly, never through a shell, so no text of the caller's
// is ever interpreted as a command.
#include "winapi.h"
#include "winapi_hooks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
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

// How long the desktop's opener may take to give its verdict.  It normally
// hands the file to an application and exits, with a failure when it could
// not; one still running at the bound has become the application itself
// (or waits on its user) and counts as started.
constexpr int kOpenerVerdictMs = 15000;
// How often the caller's windows are served while the verdict is awaited.
constexpr int kPumpIntervalMs = 10;

// What the starting processes report through the pipe: the errno of the
// step that failed before the program ran, or that it exited with a failure.
constexpr int kExitedWithFailure = -1;

enum class Launch { Started, NotFound, Failed };

std::atomic<WIN32_SHELL_PUMP> g_pump{nullptr};

// A file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

void Report(int reportFd, int report)
{
    (void)!write(reportFd, &report, sizeof report);
}

int64_t MonotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// In the grandchild: becomes the program, or reports why it could not.
[[noreturn]] void RunProgram(char* const* argv, const char* directory, bool search, int reportFd)
{
    int e = 0;
    if (directory && *directory && chdir(directory) != 0)
        e = errno;
    if (!e) {
        if (search)
            execvp(argv[0], argv);
        else
            execv(argv[0], argv);
        e = errno;
    }
    Report(reportFd, e);
    _exit(127);
}

// In the middle process: waits up to `verdictMs` for the program to end and
// reports an end that was a failure.  Only calls safe after fork.
[[noreturn]] void AwaitVerdict(pid_t program, int verdictMs, int reportFd)
{
    const int64_t deadline = MonotonicMs() + verdictMs;
    while (verdictMs > 0) {
        int status = 0;
        const pid_t done = waitpid(program, &status, WNOHANG);
        if (done == program) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                Report(reportFd, kExitedWithFailure);
            break;
        }
        if ((done < 0 && errno != EINTR) || MonotonicMs() >= deadline)
            break;
        const timespec pause{0, kPumpIntervalMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
    _exit(0);
}

// In the caller: the first report sent through the pipe, read until every
// writer is gone, serving the caller's windows meanwhile.  0: none.
int AwaitReport(int readFd)
{
    int first = 0;
    bool reported = false;
    for (;;) {
        pollfd p{readFd, POLLIN, 0};
        const int ready = poll(&p, 1, kPumpIntervalMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            if (const WIN32_SHELL_PUMP pump = g_pump.load())
                pump();
            continue;
        }
        int report = 0;
        const ssize_t n = read(readFd, &report, sizeof report);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // every writer is gone: exec succeeded, the middle process ended
        if (n == ssize_t(sizeof report) && !reported)
            first = report, reported = true;
    }
    return first;
}

// Starts argv[0] (looked up in PATH when `search`) detached from this
// process: a grandchild in its own session, in `directory` when given.
// With `verdictMs`, a program that exits with a failure within that time
// has failed too; one still running then counts as started.
Launch StartDetached(const std::vector<std::string>& args, const char* directory, bool search, int verdictMs = 0)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The pipe closes on a successful exec; every failure sends a report.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return Launch::Failed;
    Fd reading(ends[0]), writing(ends[1]);
    const pid_t middle = fork();
    if (middle < 0)
        return Launch::Failed;
    if (middle == 0) {
        setsid();
        const pid_t program = fork();
        if (program < 0) {
            Report(writing.get(), errno);
            _exit(1);
        }
        if (program == 0)
            RunProgram(argv.data(), directory, search, writing.get());
        AwaitVerdict(program, verdictMs, writing.get());
    }
    writing.Close();
    const int outcome = AwaitReport(reading.get());
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    if (outcome == 0)
        return Launch::Started;
    return outcome == ENOENT ? Launch::NotFound : Launch::Failed;
}

// Any value above 32 says the file was opened.
constexpr intptr_t kStarted = 42;

HINSTANCE Result(intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

HINSTANCE ProgramResult(Launch launch)
{
    switch (launch) {
    case Launch::Started: return Result(kStarted);
    case Launch::NotFound: return Result(SE_ERR_FNF);
    case Launch::Failed: break;
    }
    return Result(SE_ERR_NOASSOC);
}

} // namespace

extern "C" {

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int)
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

    if (S_ISREG(st.st_mode) && access(where.c_str(), X_OK) == 0) {
        // exec needs a path with a folder part, or it searches PATH.
        std::vector<std::string> args{where};
        for (auto& p : SplitParameters(parameters))
            args.push_back(p);
        return ProgramResult(StartDetached(args, directory, false));
    }
    // No opener, or none that could open this file: no application for it.
    const Launch opened = StartDetached({"xdg-open", where}, directory, true, kOpenerVerdictMs);
    return Result(opened == Launch::Started ? kStarted : SE_ERR_NOASSOC);
}

void WINAPI Win32SetShellPump(WIN32_SHELL_PUMP pump)
{
    g_pump.store(pump);
}

} // extern "C"
