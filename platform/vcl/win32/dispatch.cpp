/*
 * Offers a message to IsDialogMessageA when its top-level window is a form or an input box, and
 * translates and dispatches it only if that did not take it.
 */
#include "dispatch.h"

#include <cstring>

namespace vcl {
namespace win32 {

bool IsOfClass(HWND window, const char* className)
{
    char name[32];
    return window && GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, className) == 0;
}

void Dispatch(MSG& msg)
{
    // Key messages go to the focused control, so the class is checked on its root window.
    const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if ((IsOfClass(root, kFormClass) || IsOfClass(root, kInputBoxClass)) && IsDialogMessageA(root, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

} // namespace win32
} // namespace vcl
