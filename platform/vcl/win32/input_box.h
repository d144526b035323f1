// The input box: a prompt, an edit field, OK and Cancel, as a small modal
// window built in code.
#pragma once

#include "vcl/dialogs.h"
#include "winapi.h"

#include <string>

namespace vcl {
namespace win32 {

// Registers the box's window class (once per backend).
void RegisterInputBoxClass(HINSTANCE instance);

// Shows the box over the thread's other windows, which are disabled while
// it is up, with what is typed masked (ES_PASSWORD) for ieMasked; true and
// the text in `value` when OK was pressed.  Posting
// WM_COMMAND IDCANCEL to the box ends it as Cancel does.
bool RunInputBox(HINSTANCE instance, const std::string& caption, const std::string& prompt, std::string& value,
                 TInputEcho echo);

} // namespace win32
} // namespace vcl
