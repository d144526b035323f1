// unz's console on Windows: control events, console modes, and reads of
// stdin that a stop ends.
#include "console.h"
#include "winapi.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace console {

const char kLibraryFile[] = "UnzDll.dll";

std::string AsFolder(std::string dest)
{
    // "C:" is the drive's current folder, not its root: it stays as it is.
    if (!dest.empty() && dest.back() != '\\' && dest.back() != '/' && dest.back() != ':')
        dest += '\\';
    return dest;
}

namespace {

class Handle {
public:
    constexpr Handle() = default;
    ~Handle() { Reset(nullptr); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void Reset(HANDLE h)
    {
        if (h_)
            CloseHandle(h_);
        h_ = h;
    }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_ = nullptr;
};

// Windows runs the control handler on a thread of its own.
std::atomic<bool> gInterrupted{false};
Handle gStopped; // an event, set with gInterrupted
Handle gReader;  // the thread that called CatchStops and reads stdin

bool gAskTerminal = false; // AskOnTerminal was called
Handle gTerminal;          // then CONIN$, or none without a console

// Where answers are read: stdin, or the console itself.
HANDLE QuestionInput()
{
    return gAskTerminal ? gTerminal.Get() : GetStdHandle(STD_INPUT_HANDLE);
}

// Held while the handler cancels a read, so that no cancel reaches the
// reader's I/O after ReadLine.
std::mutex gReadLock;
bool gReading = false;

// A read that Ctrl+C ended may return no bytes, as the end of input does,
// before the handler has run: a console's read, and a pipe's under Wine.
// This long the handler is waited for.
constexpr DWORD kHandlerGraceMs = 500;

class Reading {
public:
    Reading() { Set(true); }
    ~Reading() { Set(false); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    static void Set(bool on)
    {
        const std::lock_guard<std::mutex> lock(gReadLock);
        gReading = on;
    }
};

// True while the reader is still in ReadLine.
bool CancelRead()
{
    const std::lock_guard<std::mutex> lock(gReadLock);
    if (gReading)
        CancelSynchronousIo(gReader.Get());
    return gReading;
}

BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: break;
    default: return FALSE;
    }
    gInterrupted = true;
    SetEvent(gStopped.Get());
    // A read of a pipe goes on through a control event, and the reader may
    // be just about to begin one: it is cancelled again until the reader is
    // out of ReadLine.
    while (CancelRead())
        Sleep(10);
    // Windows ends the process once this returns on a closed console: the
    // main thread is left to drop the file being written and exit first, in
    // the few seconds Windows allows.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

// The run stops at the library's next report; a wait for input ends too.
// A process started with Ctrl+C ignored (a new process group) is not called
// for it: it stays ignored.
void CatchStops()
{
    gStopped.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    gReader.Reset(OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId()));
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void AllowMostOpenFiles()
{
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void BinaryStdout()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

bool Interrupted()
{
    return gInterrupted;
}

bool ErrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

// A console, not the NUL device that _isatty takes for one.
bool InIsTerminal()
{
    DWORD mode;
    return GetConsoleMode(QuestionInput(), &mode) != 0;
}

void AskOnTerminal()
{
    const HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // No console: nothing can be asked (a null handle is no console).
    gTerminal.Reset(h == INVALID_HANDLE_VALUE ? nullptr : h);
    gAskTerminal = true;
}

void BinaryStdin()
{
    _setmode(_fileno(stdin), _O_BINARY);
}

int32_t ReadStdin(void* buffer, uint32_t size)
{
    DWORD got = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, size > 0x40000000u ? 0x40000000u : size, &got, nullptr))
        return int32_t(got);
    // A pipe whose writer closed it has ended, as a file does.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

int ErrColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

std::string ReadLine()
{
    const HANDLE in = QuestionInput();
    DWORD mode;
    const bool stoppable = GetConsoleMode(in, &mode) || GetFileType(in) == FILE_TYPE_PIPE;
    std::string line;
    {
        const Reading reading;
        while (!gInterrupted) {
            char c;
            DWORD n = 0;
            const BOOL read = ReadFile(in, &c, 1, &n, nullptr);
            if (!read || n == 0) {
                if (read && stoppable && gStopped.Get())
                    WaitForSingleObject(gStopped.Get(), kHandlerGraceMs);
                break;
            }
            if (c == '\n')
                break;
            line += c;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return gInterrupted ? std::string() : line;
}

struct NoEcho::Saved {
    HANDLE in;
    DWORD mode;
};

NoEcho::NoEcho(bool wanted)
{
    const HANDLE in = QuestionInput();
    DWORD mode;
    if (wanted && GetConsoleMode(in, &mode) && SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT)))
        saved_.reset(new Saved{in, mode});
}

NoEcho::~NoEcho()
{
    if (saved_)
        SetConsoleMode(saved_->in, saved_->mode);
}

} // namespace console
