// The scripted backend, for tests (the library vcl_scripted, which no
// shipped program links): no display.  Message and input boxes are answered
// from a queue the test fills, every box shown is recorded, and time passes
// only when the test (or the message loop) moves it on.
#pragma once

#include "vcl/dialogs.h"

#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TCustomForm;

namespace scripted {

// Makes the application use this backend; call before Application->Initialize().
void Use();

struct ShownBox {
    bool input = false; // an input box (else a message box)
    std::string caption;
    std::string text;            // message text, or the input box's prompt
    unsigned buttons = 0;        // MB_OK, MB_YESNO, ... (message boxes)
    unsigned icon = 0;           // MB_ICON...
    int defaultButton = 0;       // ID... of the default button
    int answer = 0;              // ID... pressed (input: IDOK or IDCANCEL)
    std::string entered;         // input boxes: the text given back
    TInputEcho echo = ieVisible; // input boxes: whether typing was masked
};

// Answers, used in order: a button for the next message box, or a text
// (IDOK) or a cancel (IDCANCEL) for the next input box.  With the queue
// empty, a box takes its default button and an input box is cancelled.
// `whileShown` runs while the box is up, before the answer: what the user
// does before pressing (putting another disk in, say).
void AnswerButton(int id, std::function<void()> whileShown = {});
void AnswerText(const std::string& text);
void AnswerCancel();
// Drops the answers not used yet.
void ClearAnswers();

// With the queue empty, message boxes that have this button press it
// (0: the default button, as at the start).
void SetDefaultAnswer(int id);

const std::vector<ShownBox>& Boxes();
void ClearBoxes();

// Actions run by a later ProcessMessages call: the first pending action
// runs at the `after`-th call from now (1 = the next one).
void PostAction(std::function<void()> action, int after = 1);

// Moves the clock on, firing the enabled timers that fall due on the way.
void AdvanceTime(unsigned ms);
unsigned ProcessMessagesCount();

// What the backend shows for a form (whether it was ever shown, and now).
bool FormVisible(const TCustomForm& form);

} // namespace scripted
} // namespace vcl
