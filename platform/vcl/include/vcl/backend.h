// What a GUI backend does for the component layer.  The layer keeps every
// setting; a backend shows it.  Only platform code includes this.
#pragma once

#include "vcl/dialogs.h"
#include "vcl/forms.h"

#include <string>
#include <vector>

namespace vcl {

class Backend {
public:
    virtual ~Backend() = default;

    virtual void FormChanged(TCustomForm& form) = 0; // create or update its window
    virtual void FormShown(TCustomForm& form, bool visible) = 0;
    virtual void FormDestroyed(TCustomForm& form) = 0;
    virtual void ControlChanged(TControl& control) = 0;
    virtual void ControlDestroyed(TControl& control) = 0;
    virtual void TimerChanged(TTimer& timer) = 0; // start, restart or stop
    virtual void TimerDestroyed(TTimer& timer) = 0;
    // The extent of `text` in the control's font: labels size themselves
    // by it, and fixed-width ones shorten a text that does not fit.
    virtual void MeasureText(const TControl& control, const std::string& text, int& width, int& height) = 0;

    // Runs until the application terminates.
    virtual void RunLoop(TApplication& app) = 0;
    virtual void ProcessMessages() = 0;
    virtual void Wake() = 0;
    // From now on a request from outside to end calls app.Interrupt() on
    // the GUI thread (from the message loop or ProcessMessages) and ends
    // any modal box as if it were closed: SIGINT, SIGTERM and SIGHUP on
    // POSIX; Ctrl-C, Ctrl-Break, the console closing and the session ending
    // on Windows.
    virtual void CatchInterrupts(TApplication& app) = 0;

    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                            TInputEcho echo) = 0;

    virtual RECT WindowRect(TCustomForm& form) = 0;
    virtual RECT WorkArea() = 0;
    virtual void MoveWindow(TCustomForm& form, int left, int top) = 0;
};

// The buttons of a message box, left to right, as its MB_... type names them
// (IDOK, IDCANCEL, ...), and the one it presses by default: the n-th for
// MB_DEFBUTTONn, the first when the box has no n-th.
std::vector<int> MessageBoxButtons(unsigned flags);
int MessageBoxDefault(unsigned flags);
// The answer of a box closed without a button (by the window manager or an
// interrupt): Cancel where there is one, else the only button, else No.
int MessageBoxClosedAnswer(unsigned flags);

// The platform's real windows, chosen at build time: GTK 3 on POSIX
// (gtk/), the Win32 API on Windows (win32/).
std::unique_ptr<Backend> MakeWindowBackend();

// What the application makes its backend with, when it first needs one:
// MakeWindowBackend unless another maker was set before (the tests' scripted
// backend, vcl/scripted.h, sets its own).
using BackendMaker = std::unique_ptr<Backend> (*)();
void SetBackendMaker(BackendMaker maker);

} // namespace vcl
