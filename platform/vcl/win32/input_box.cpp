/*
 * Shows a small modal window with a prompt, an edit field and two buttons, and runs its own
 * message loop until the user answers. RegisterInputBoxClass has to run first, because RunInputBox
 * creates the window by that class name. The loop and BoxProc share a BoxState on RunInputBox's
 * stack, reached through the window's user data: BoxProc records the answer and sets done, and the
 * loop then stops. The caller's value changes only on OK.
 */
#include "input_box.h"

#include "dispatch.h"
#include "handles.h"

#include <vector>

namespace vcl {
namespace win32 {

namespace {

constexpr int kEditId = 100;
constexpr int kWidth = 320, kHeight = 110;

struct BoxState {
    bool done = false;
    bool ok = false;
    std::string text;
};

std::string WindowText(HWND window)
{
    // One byte more than the length, for the terminator GetWindowTextA writes. The resize to the
    // copied count drops it again: "abc" takes 4 bytes and ends as 3.
    std::string text(size_t(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(size_t(GetWindowTextA(window, &text[0], int(text.size()))));
    return text;
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // There is no state while the window and its controls are being created, nor once RunInputBox
    // has cleared the pointer.
    if (!state)
        return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
    // IsDialogMessageA asks this to learn which button Enter presses. Esc needs no such answer: it
    // arrives as WM_COMMAND with IDCANCEL.
    case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            state->ok = LOWORD(wp) == IDOK;
            if (state->ok)
                state->text = WindowText(GetDlgItem(hwnd, kEditId));
            state->done = true;
            return 0;
        }
        break;
    // Not passed on, since the default handling would destroy the window while the loop still
    // runs. ok stays false, as for Cancel.
    case WM_CLOSE: state->done = true; return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND Child(HWND parent, const char* cls, const std::string& text, DWORD style, int id, int x, int y, int w, int h,
           DWORD exStyle = 0)
{
    const HWND child = CreateWindowExA(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                       reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    SendMessageA(child, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return child;
}

// The thread's enabled top-level windows, disabled while the box is up.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM list)
{
    // Windows that are disabled already are left out, so an outer modal loop's disabled windows
    // aren't enabled when this box ends.
    if (IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

class DisabledWindows {
public:
    DisabledWindows()
    {
        EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&windows_));
        for (HWND w : windows_)
            EnableWindow(w, FALSE);
    }
    ~DisabledWindows()
    {
        // A window may have been destroyed while the box was up.
        for (HWND w : windows_)
            if (IsWindow(w))
                EnableWindow(w, TRUE);
    }
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

private:
    std::vector<HWND> windows_;
};

} // namespace

void RegisterInputBoxClass(HINSTANCE instance)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BoxProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour used as a brush must be given as its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kInputBoxClass;
    RegisterClassExA(&wc);
}

bool RunInputBox(HINSTANCE instance, const std::string& caption, const std::string& prompt, std::string& value,
                 TInputEcho echo)
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    RECT r = {0, 0, kWidth, kHeight}, work;
    // kWidth and kHeight are the inner size. This grows r outwards to include frame and caption,
    // so left and top turn negative and the outer size is the difference of the edges.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const HWND owner = GetActiveWindow();
    Window box(CreateWindowExA(exStyle, kInputBoxClass, caption.c_str(), style,
                               work.left + (work.right - work.left - w) / 2,
                               work.top + (work.bottom - work.top - h) / 2, w, h, owner, nullptr, instance, nullptr));
    if (!box.get())
        return false;
    BoxState state;
    const HWND hwnd = box.get();
    Child(hwnd, "STATIC", prompt, SS_LEFT | SS_NOPREFIX, -1, 10, 10, kWidth - 20, 16);
    const DWORD masking = echo == ieMasked ? ES_PASSWORD : 0;
    const HWND edit = Child(hwnd, "EDIT", value, WS_TABSTOP | ES_AUTOHSCROLL | masking, kEditId, 10, 32, kWidth - 20,
                            22, WS_EX_CLIENTEDGE);
    Child(hwnd, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, kWidth - 170, 70, 75, 25);
    Child(hwnd, "BUTTON", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, kWidth - 85, 70, 75, 25);
    // Attached only after the controls exist, so BoxProc leaves messages sent during their
    // creation to the default handling.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    {
        // Must come before ShowWindow: the box is still hidden here, so CollectEnabled passes over
        // it and it isn't disabled with the rest.
        DisabledWindows others;
        ShowWindow(hwnd, SW_SHOW);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        MSG msg;
        while (!state.done) {
            // 0 means WM_QUIT and -1 an error; both end the box with ok still false, so value is
            // left alone.
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
                PostQuitMessage(int(msg.wParam)); // for the loop outside
                break;
            }
            Dispatch(msg);
        }
        // The owner comes back before the box goes, so it gets the focus.
    }
    // state is declared after box and so goes first; without this, messages sent while the window
    // is destroyed would reach a dead object.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    if (state.ok)
        value = state.text;
    return state.ok;
}

} // namespace win32
} // namespace vcl
