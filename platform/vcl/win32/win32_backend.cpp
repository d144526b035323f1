// The Win32 backend: real windows through the ANSI calls, the thread's
// message queue, MessageBoxA and a modal input box.
//
// A form's NativeHandle is its HWND (TCustomForm::Handle gives it out); a
// control's is its child window.  The backend owns both through Window
// objects.  Timers, wake-ups and interrupts go through one message-only
// window.
#include "vcl/backend.h"

#include "dispatch.h"
#include "handles.h"
#include "input_box.h"

#include <commctrl.h>

#include <atomic>
#include <map>
#include <set>
#include <vector>

namespace vcl {

namespace {

using win32::GdiObject;
using win32::Window;

// Posted to the message window by the console handler's thread.
constexpr UINT kInterruptMessage = WM_APP + 1;
// The progress bar's range: fine enough for any width on screen.
constexpr int kProgressSteps = 10000;
// Control identifiers start above IDOK..IDNO, which Enter and Esc send.
constexpr int kFirstControlId = 100;

std::atomic<HWND> g_messageWindow{nullptr};

GdiObject MakeFont(const TFont& f)
{
    return GdiObject(CreateFontA(f.Height, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, f.Charset,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 f.Name.c_str()));
}

COLORREF ColorOf(TColor c)
{
    // Negative colours name a system colour by its index.
    return c < 0 ? GetSysColor(c & 0xFF) : COLORREF(c);
}

bool Centred(const TCustomForm& form)
{
    return form.Position() == poScreenCenter || form.Position() == poDesktopCenter;
}

DWORD FormStyle(const TCustomForm& form)
{
    const TFormBorderStyle border = form.BorderStyle();
    DWORD style = 0;
    switch (border) {
    case bsNone: return WS_POPUP;
    case bsDialog: style = WS_POPUP | WS_CAPTION; break;
    case bsSingle:
    case bsToolWindow: style = WS_CAPTION; break;
    case bsSizeable:
    case bsSizeToolWin: style = WS_CAPTION | WS_THICKFRAME; break;
    }
    const unsigned icons = form.BorderIcons();
    if (icons & biSystemMenu) {
        style |= WS_SYSMENU;
        if (border == bsSingle || border == bsSizeable) {
            if (icons & biMinimize)
                style |= WS_MINIMIZEBOX;
            if (icons & biMaximize)
                style |= WS_MAXIMIZEBOX;
        }
    }
    return style;
}

DWORD FormExStyle(const TCustomForm& form)
{
    DWORD ex = 0;
    if (form.BorderStyle() == bsDialog)
        ex |= WS_EX_DLGMODALFRAME;
    if (form.BorderStyle() == bsToolWindow || form.BorderStyle() == bsSizeToolWin)
        ex |= WS_EX_TOOLWINDOW;
    if (form.FormStyle() == fsStayOnTop)
        ex |= WS_EX_TOPMOST;
    return ex;
}

// What the backend keeps for a control: its window, the font it shows
// (deleted only after the window has the next one) and what was last set,
// so that unchanged texts are not redrawn.
struct ControlWindow {
    Window window;
    GdiObject font;
    TFont shownFont;
    bool hasFont = false;
    std::string shownText;
    bool hasText = false;
};

template <typename T>
T* FromUserData(HWND window)
{
    return window ? reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA)) : nullptr;
}

class Win32Backend;
Win32Backend* g_backend = nullptr;

class Win32Backend : public Backend {
public:
    Win32Backend() : instance_(GetModuleHandleA(nullptr))
    {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FormProc;
        wc.hInstance = instance_;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconA(instance_, "MAINICON"); // the program's, when it has one
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = win32::kFormClass;
        RegisterClassExA(&wc);
        WNDCLASSEXA mc{};
        mc.cbSize = sizeof mc;
        mc.lpfnWndProc = MessageProc;
        mc.hInstance = instance_;
        mc.lpszClassName = win32::kMessageClass;
        RegisterClassExA(&mc);
        win32::RegisterInputBoxClass(instance_);
        messages_ = Window(
            CreateWindowExA(0, win32::kMessageClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, nullptr));
        if (!messages_.get())
            throw Exception("Cannot create the message window");
        g_messageWindow = messages_.get();
        g_backend = this;
    }

    ~Win32Backend() override
    {
        SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
        g_messageWindow = nullptr;
        g_backend = nullptr;
        controls_.clear();
        forms_.clear();
        messages_.reset();
        for (const char* cls : {win32::kFormClass, win32::kMessageClass, win32::kInputBoxClass})
            UnregisterClassA(cls, instance_);
    }

    // ---- Forms ----

    void FormChanged(TCustomForm& form) override
    {
        if (syncing_)
            return; // Left and Top taken from where the window went
        HWND h = static_cast<HWND>(form.NativeHandle);
        const DWORD style = FormStyle(form), ex = FormExStyle(form);
        if (!h) {
            // Forms after the main one are owned by it: they stay above it
            // and out of the taskbar.
            TCustomForm* main = Application->MainForm();
            const HWND owner = main && main != &form ? static_cast<HWND>(main->NativeHandle) : nullptr;
            h = CreateWindowExA(ex, win32::kFormClass, form.Caption().c_str(), style, form.Left(), form.Top(), 0, 0,
                                owner, nullptr, instance_, nullptr);
            if (!h)
                return;
            forms_[&form] = Window(h);
            SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
            form.NativeHandle = h;
            for (TControl* c : form.Controls())
                ControlChanged(*c);
        }
        const DWORD oldStyle = DWORD(GetWindowLongPtrA(h, GWL_STYLE));
        const DWORD oldEx = DWORD(GetWindowLongPtrA(h, GWL_EXSTYLE));
        UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
        if ((oldStyle & ~WS_VISIBLE) != (style & ~WS_VISIBLE)) {
            SetWindowLongPtrA(h, GWL_STYLE, LONG_PTR(style | (oldStyle & WS_VISIBLE)));
            flags |= SWP_FRAMECHANGED;
        }
        const bool topmost = (ex & WS_EX_TOPMOST) != 0;
        if ((oldEx & ~WS_EX_TOPMOST) != (ex & ~WS_EX_TOPMOST)) {
            SetWindowLongPtrA(h, GWL_EXSTYLE, LONG_PTR(ex | (oldEx & WS_EX_TOPMOST)));
            flags |= SWP_FRAMECHANGED;
        }
        if (topmost != ((oldEx & WS_EX_TOPMOST) != 0))
            flags &= ~UINT(SWP_NOZORDER); // the topmost state changes only through the z-order
        if (Text(h) != form.Caption())
            SetWindowTextA(h, form.Caption().c_str());
        RECT r = {0, 0, form.ClientWidth(), form.ClientHeight()};
        AdjustWindowRectEx(&r, style, FALSE, ex);
        if (Centred(form))
            flags |= SWP_NOMOVE; // placed when shown
        applying_ = true;
        SetWindowPos(h, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, form.Left(), form.Top(), r.right - r.left,
                     r.bottom - r.top, flags);
        applying_ = false;
    }

    void FormShown(TCustomForm& form, bool visible) override
    {
        const HWND h = static_cast<HWND>(form.NativeHandle);
        if (!h)
            return;
        if (visible && Centred(form)) {
            // The middle of the work area from the window's real size;
            // Left and Top follow, so that they say where it really is.
            RECT r;
            GetWindowRect(h, &r);
            const RECT work = WorkArea();
            const int left = work.left + (work.right - work.left - (r.right - r.left)) / 2;
            const int top = work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2;
            applying_ = true;
            SetWindowPos(h, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            applying_ = false;
            FollowWindow(form);
        }
        ShowWindow(h, visible ? SW_SHOW : SW_HIDE);
        if (visible) {
            if (TButton* b = form.DefaultButton(); b && b->NativeHandle)
                SetFocus(static_cast<HWND>(b->NativeHandle));
            UpdateWindow(h);
        }
    }

    void FormDestroyed(TCustomForm& form) override
    {
        if (const HWND h = static_cast<HWND>(form.NativeHandle))
            SetWindowLongPtrA(h, GWLP_USERDATA, 0); // no more messages reach the form
        forms_.erase(&form);
        form.NativeHandle = nullptr;
    }

    // ---- Controls ----

    void ControlChanged(TControl& c) override
    {
        TCustomForm* form = c.Parent();
        if (!form || !form->NativeHandle)
            return;
        auto it = controls_.find(&c);
        if (it == controls_.end()) {
            HWND h = CreateControl(c, static_cast<HWND>(form->NativeHandle));
            if (!h)
                return;
            it = controls_.emplace(&c, ControlWindow{}).first;
            it->second.window = Window(h);
            SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&c));
            c.NativeHandle = h;
        }
        ControlWindow& cw = it->second;
        const HWND h = cw.window.get();
        SetWindowPos(h, nullptr, c.Left(), c.Top(), c.Width(), c.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(h, c.Visible() ? SW_SHOWNA : SW_HIDE);
        const TFont font = c.EffectiveFont();
        if (!cw.hasFont || !(cw.shownFont == font)) {
            GdiObject made = MakeFont(font);
            SendMessageA(h, WM_SETFONT, WPARAM(made.get()), TRUE);
            cw.font = std::move(made); // the old font goes once the window holds the new one
            cw.shownFont = font;
            cw.hasFont = true;
        }
        if (auto* p = dynamic_cast<TProgressBar*>(&c)) {
            SendMessageA(h, PBM_SETPOS, WPARAM(p->Fraction() * kProgressSteps + 0.5), 0);
            return;
        }
        if (auto* l = dynamic_cast<TLabel*>(&c)) {
            // A fixed-width label cuts a long text instead of wrapping it
            // (ShownText has already cut out the middle where asked).
            const DWORD kind =
                l->AutoSize()
                    ? SS_LEFT
                    : SS_LEFTNOWORDWRAP | (l->EllipsisPosition() == epPathEllipsis ? SS_PATHELLIPSIS : SS_ENDELLIPSIS);
            const LONG_PTR old = GetWindowLongPtrA(h, GWL_STYLE);
            const LONG_PTR wanted = (old & ~LONG_PTR(SS_TYPEMASK | SS_ELLIPSISMASK)) | LONG_PTR(kind);
            if (old != wanted) {
                SetWindowLongPtrA(h, GWL_STYLE, wanted);
                InvalidateRect(h, nullptr, TRUE);
            }
        } else if (auto* b = dynamic_cast<TButton*>(&c)) {
            SendMessageA(h, BM_SETSTYLE, b->Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        }
        const auto* label = dynamic_cast<TLabel*>(&c);
        const std::string text = label ? label->ShownText() : c.Caption();
        if (!cw.hasText || cw.shownText != text) {
            SetWindowTextA(h, text.c_str());
            cw.shownText = text;
            cw.hasText = true;
        }
    }

    void ControlDestroyed(TControl& c) override
    {
        controls_.erase(&c);
        c.NativeHandle = nullptr;
    }

    // ---- Timers ----

    void TimerChanged(TTimer& timer) override
    {
        TimerDestroyed(timer);
        if (timer.Enabled() && timer.Interval() > 0 &&
            SetTimer(messages_.get(), reinterpret_cast<UINT_PTR>(&timer), timer.Interval(), nullptr)) {
            timer.NativeHandle = &timer;
            timers_.insert(&timer);
        }
    }

    void TimerDestroyed(TTimer& timer) override
    {
        if (timer.NativeHandle) {
            KillTimer(messages_.get(), reinterpret_cast<UINT_PTR>(&timer));
            timer.NativeHandle = nullptr;
            timers_.erase(&timer);
        }
    }

    void MeasureText(const TControl& c, const std::string& text, int& width, int& height) override
    {
        GdiObject font = MakeFont(c.EffectiveFont());
        win32::ScreenDC dc(font.get());
        RECT r = {0, 0, 0, 0};
        DrawTextA(dc.get(), text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }

    // ---- The message loop ----

    void RunLoop(TApplication& app) override
    {
        MSG msg;
        while (!app.Terminated()) {
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
                app.Terminate(); // WM_QUIT: nothing more will come
                break;
            }
            win32::Dispatch(msg);
        }
    }

    void ProcessMessages() override
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam)); // left for the loop that ends on it
                break;
            }
            win32::Dispatch(msg);
        }
    }

    void Wake() override { PostMessageA(messages_.get(), WM_NULL, 0, 0); }

    void CatchInterrupts(TApplication& app) override
    {
        if (interruptTarget_)
            return;
        interruptTarget_ = &app;
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    }

    // ---- Boxes ----

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        // Task-modal: every window of the program waits, as for the
        // platform's boxes; in front, as the dialogs of the other backend.
        boxFlags_.push_back(flags);
        const int answer =
            MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
        boxFlags_.pop_back();
        return answer ? answer : MessageBoxClosedAnswer(flags);
    }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, TInputEcho echo) override
    {
        return win32::RunInputBox(instance_, caption, prompt, value, echo);
    }

    // ---- Places ----

    RECT WindowRect(TCustomForm& form) override
    {
        RECT r;
        if (form.NativeHandle && GetWindowRect(static_cast<HWND>(form.NativeHandle), &r))
            return r;
        return {form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
    }

    RECT WorkArea() override
    {
        RECT r;
        if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0))
            r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return r;
    }

    void MoveWindow(TCustomForm& form, int left, int top) override
    {
        if (form.NativeHandle)
            SetWindowPos(static_cast<HWND>(form.NativeHandle), nullptr, left, top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    static std::string Text(HWND h)
    {
        std::string text(size_t(GetWindowTextLengthA(h)) + 1, '\0');
        text.resize(size_t(GetWindowTextA(h, &text[0], int(text.size()))));
        return text;
    }

    HWND CreateControl(TControl& c, HWND parent)
    {
        const char* cls;
        DWORD style = WS_CHILD;
        if (dynamic_cast<TLabel*>(&c)) {
            cls = "STATIC";
            style |= SS_NOPREFIX; // the text as it is, '&' included
        } else if (dynamic_cast<TButton*>(&c)) {
            cls = "BUTTON";
            style |= WS_TABSTOP | BS_PUSHBUTTON;
        } else if (dynamic_cast<TProgressBar*>(&c)) {
            cls = PROGRESS_CLASSA;
        } else {
            return nullptr;
        }
        const HWND h = CreateWindowExA(0, cls, "", style, c.Left(), c.Top(), c.Width(), c.Height(), parent,
                                       reinterpret_cast<HMENU>(intptr_t(nextId_++)), instance_, nullptr);
        if (h && dynamic_cast<TProgressBar*>(&c))
            SendMessageA(h, PBM_SETRANGE32, 0, kProgressSteps);
        return h;
    }

    // Left and Top from where the window is now (moved by the user, by
    // SetWindowPos, or placed when shown).
    void FollowWindow(TCustomForm& form)
    {
        RECT r;
        if (applying_ || !GetWindowRect(static_cast<HWND>(form.NativeHandle), &r))
            return;
        syncing_ = true;
        if (form.Left() != r.left)
            form.SetLeft(r.left);
        if (form.Top() != r.top)
            form.SetTop(r.top);
        syncing_ = false;
    }

    // Ends the boxes on screen as if they were closed: message boxes with
    // their closed answer, the input box with Cancel.
    static BOOL CALLBACK EndBox(HWND window, LPARAM data)
    {
        auto* self = reinterpret_cast<Win32Backend*>(data);
        if (win32::IsOfClass(window, "#32770") && !self->boxFlags_.empty())
            EndDialog(window, MessageBoxClosedAnswer(self->boxFlags_.back()));
        else if (win32::IsOfClass(window, win32::kInputBoxClass))
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }

    void Interrupt()
    {
        if (!interruptTarget_)
            return;
        interruptTarget_->Interrupt();
        EnumThreadWindows(GetCurrentThreadId(), EndBox, reinterpret_cast<LPARAM>(this));
    }

    // Runs on a thread of its own: the GUI thread is told by a message.
    static BOOL WINAPI OnConsoleEvent(DWORD)
    {
        const HWND target = g_messageWindow;
        return target && PostMessageA(target, kInterruptMessage, 0, 0);
    }

    static LRESULT CALLBACK MessageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        Win32Backend* self = g_backend;
        if (self && msg == WM_TIMER) {
            // The timer's address is its identifier.  KillTimer leaves a
            // tick already queued, so only running timers are ticked.
            auto* timer = reinterpret_cast<TTimer*>(wp);
            if (self->timers_.count(timer))
                Guarded([&] { timer->Tick(); });
            return 0;
        }
        if (self && msg == kInterruptMessage) {
            Guarded([&] { self->Interrupt(); });
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* form = FromUserData<TCustomForm>(hwnd);
        Win32Backend* self = g_backend;
        if (!form || !self)
            return DefWindowProcA(hwnd, msg, wp, lp);
        LRESULT result = 0;
        if (Guarded([&] { result = self->FormMessage(*form, hwnd, msg, wp, lp); }))
            return result;
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    // Nothing may unwind through the system's frames: what escapes the
    // application's own handlers stops here.  False when it did.
    template <typename F>
    static bool Guarded(F&& f)
    {
        try {
            f();
            return true;
        } catch (...) {
            return false;
        }
    }

    LRESULT FormMessage(TCustomForm& form, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case WM_CLOSE:
            // Without a system menu the window has no close button: it
            // stays, unless it is the main window, whose closing asks the
            // program to end.
            if (form.BorderIcons() & biSystemMenu)
                Application->Guard([&] { form.Close(); });
            else if (&form == Application->MainForm())
                Application->Interrupt();
            return 0;
        case WM_QUERYENDSESSION:
            if (interruptTarget_)
                Interrupt();
            return TRUE;
        case WM_ENDSESSION:
            if (wp && interruptTarget_)
                Interrupt();
            return 0;
        case WM_COMMAND:
            if (HIWORD(wp) == BN_CLICKED) {
                const HWND control = lp ? reinterpret_cast<HWND>(lp) : GetDlgItem(hwnd, LOWORD(wp));
                if (auto* b = dynamic_cast<TButton*>(FromUserData<TControl>(control)))
                    Application->Guard([&] { b->Click(); });
            }
            return 0;
        case DM_GETDEFID:
            if (TButton* b = form.DefaultButton(); b && b->NativeHandle)
                return MAKELRESULT(GetDlgCtrlID(static_cast<HWND>(b->NativeHandle)), DC_HASDEFID);
            return 0;
        case WM_CTLCOLORSTATIC: {
            const auto* c = FromUserData<TControl>(reinterpret_cast<HWND>(lp));
            const HDC dc = reinterpret_cast<HDC>(wp);
            SetTextColor(dc, c ? ColorOf(c->EffectiveFont().Color) : GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_MOVE: FollowWindow(form); return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    HINSTANCE instance_;
    Window messages_;
    std::map<const TCustomForm*, Window> forms_;
    std::map<const TControl*, ControlWindow> controls_;
    std::set<TTimer*> timers_;
    int nextId_ = kFirstControlId;
    bool applying_ = false; // the backend itself moves a window
    bool syncing_ = false;  // Left and Top follow the window
    TApplication* interruptTarget_ = nullptr;
    std::vector<unsigned> boxFlags_; // the message boxes on screen, innermost last
};

} // namespace

std::unique_ptr<Backend> MakeWindowBackend()
{
    return std::make_unique<Win32Backend>();
}

} // namespace vcl
