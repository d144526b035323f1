// unz's terminal on POSIX: stop signals, termios, poll.
#include "console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace console {

const char kLibraryFile[] = "UnzDll.so";

std::string AsFolder(std::string dest)
{
    if (!dest.empty() && dest.back() != '/')
        dest += '/';
    return dest;
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
int gQuestions = STDIN_FILENO; // where answers are read: stdin, or /dev/tty (open till the end)
volatile sig_atomic_t gInterrupted = 0;

void OnStopSignal(int)
{
    gInterrupted = 1;
}

// The stop signals held off for the object's lifetime; Open() is the mask
// that lets them in again.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t stop;
        sigemptyset(&stop);
        for (const int s : kStopSignals)
            sigaddset(&stop, s);
        sigprocmask(SIG_BLOCK, &stop, &open_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &open_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    const sigset_t* Open() const { return &open_; }

private:
    sigset_t open_;
};

} // namespace

// The run stops at the library's next report.  No SA_RESTART, so a wait on
// the terminal ends as well.
void CatchStops()
{
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (const int s : kStopSignals) {
        struct sigaction old {};
        // One ignored by whoever started us (nohup, a background job) stays so.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(s, &sa, nullptr);
    }
}

void AllowMostOpenFiles()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void BinaryStdout()
{
}

bool Interrupted()
{
    return gInterrupted != 0;
}

bool ErrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool InIsTerminal()
{
    return gQuestions >= 0 && isatty(gQuestions) == 1;
}

void AskOnTerminal()
{
    gQuestions = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
}

void BinaryStdin()
{
}

int32_t ReadStdin(void* buffer, uint32_t size)
{
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, size > 0x40000000u ? 0x40000000u : size);
        if (got >= 0)
            return int32_t(got);
        if (errno != EINTR)
            return -1;
        if (gInterrupted)
            return 0;
    }
}

int ErrColumns()
{
    winsize ws{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
}

// The stop signals get in only inside ppoll, so one that comes just before
// the wait ends it too.
std::string ReadLine()
{
    HeldSignals held;
    std::string line;
    while (!gInterrupted) {
        pollfd in{gQuestions, POLLIN, 0};
        if (ppoll(&in, 1, nullptr, held.Open()) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char c;
        if (read(gQuestions, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return gInterrupted ? std::string() : line;
}

struct NoEcho::Saved {
    termios settings;
};

NoEcho::NoEcho(bool wanted)
{
    termios now{};
    if (!wanted || !InIsTerminal() || tcgetattr(gQuestions, &now) != 0)
        return;
    saved_.reset(new Saved{now});
    termios quiet = now;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(gQuestions, TCSANOW, &quiet);
}

NoEcho::~NoEcho()
{
    if (saved_)
        tcsetattr(gQuestions, TCSANOW, &saved_->settings);
}

} // namespace console
