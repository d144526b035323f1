// Standard message and input boxes.
#pragma once

#include <string>

namespace vcl {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;

// A box captioned by its type ("Warning", "Error", "Information",
// "Confirm"), with the type's icon; returns the button pressed.
TModalResult MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
// An OK box captioned with the application's title.
void ShowMessage(const std::string& msg);
// How an input box shows what is typed: as it is, or masked (a secret).
enum TInputEcho { ieVisible, ieMasked };

// The entered text, or `fallback` when the box is cancelled.
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& fallback);
// An input box that masks what is typed: the entered text, or an empty one
// when the box is cancelled.
std::string PasswordBox(const std::string& caption, const std::string& prompt);
// True and the entered text in `value` when OK was pressed.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, TInputEcho echo = ieVisible);

} // namespace vcl
