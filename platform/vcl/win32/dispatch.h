// The window classes of the Win32 backend and the one way its message loops
// hand a message on.
#pragma once

#include "winapi.h"

namespace vcl {
namespace win32 {

constexpr const char* kFormClass = "VclForm";
constexpr const char* kInputBoxClass = "VclInputBox";
constexpr const char* kMessageClass = "VclMessages";

// Keyboard navigation first (Enter for the default button, Esc, Tab) when
// the message is for one of the backend's forms or boxes, then the usual
// translation and dispatch.
void Dispatch(MSG& msg);

// Whether a window is of one of the backend's classes.
bool IsOfClass(HWND window, const char* className);

} // namespace win32
} // namespace vcl
