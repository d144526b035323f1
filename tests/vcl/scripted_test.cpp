/*
 * Exercises the component layer through a scripted backend, where no user is needed. Message and
 * input boxes take their answers from a queue and leave a record, timers run on a clock that the
 * test moves, and posted actions run from ProcessMessages. The record and the Application object
 * are shared by the tests, so a test that reads the record clears it first. It is read by index,
 * which ties the checks to the order in which the boxes were opened.
 */
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

using namespace vcl;

TEST(Scripted, BoxesAreRecordedAndAnsweredFromTheQueue)
{
    // ShowMessage is given no caption, and boxes[2] is expected to carry this title instead.
    Application->Title = "Launcher helper";
    scripted::ClearBoxes();
    scripted::AnswerButton(IDNO);
    EXPECT_EQ(
        Application->MessageBox("Overwrite?", "Launcher helper", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
        IDNO);
    // An empty queue takes the default button.
    EXPECT_EQ(MessageDlg("No Execute file ....", mtWarning, mbOK, 0), mrOk);
    ShowMessage("hello");
    scripted::AnswerText("secret");
    std::string value;
    EXPECT_TRUE(InputQuery("Launcher helper", "Password?", value));
    EXPECT_EQ(value, "secret");
    EXPECT_EQ(InputBox("c", "p", "fallback"), "fallback"); // cancelled: nothing queued

    const auto& boxes = scripted::Boxes();
    // One record for each call above: MessageBox, MessageDlg, ShowMessage, InputQuery and
    // InputBox, in that order.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, "Overwrite?");
    // The flags passed as one value are recorded in separate fields, so the icon and default
    // button bits must be gone from this one.
    EXPECT_EQ(boxes[0].buttons, unsigned(MB_YESNOCANCEL));
    EXPECT_EQ(boxes[0].icon, unsigned(MB_ICONQUESTION));
    // MB_DEFBUTTON2 picks the second of Yes, No and Cancel, which is No.
    EXPECT_EQ(boxes[0].defaultButton, IDNO);
    // MessageDlg takes no caption: mtWarning decides both the caption and the icon.
    EXPECT_EQ(boxes[1].caption, "Warning");
    EXPECT_EQ(boxes[1].icon, unsigned(MB_ICONWARNING));
    EXPECT_EQ(boxes[2].caption, "Launcher helper");
    EXPECT_EQ(boxes[2].icon, 0u);
    EXPECT_TRUE(boxes[3].input);
    EXPECT_EQ(boxes[3].entered, "secret");
    EXPECT_EQ(boxes[4].answer, IDCANCEL);
}

TEST(Scripted, PasswordBoxesAreRecordedAsMasked)
{
    scripted::ClearBoxes();
    // One answer for two password boxes: the first uses it up, so the second ends as cancelled.
    scripted::AnswerText("secret");
    EXPECT_EQ(PasswordBox("Launcher helper", "Password?"), "secret");
    EXPECT_EQ(PasswordBox("Launcher helper", "Password?"), ""); // cancelled: nothing queued
    scripted::AnswerText("name");
    EXPECT_EQ(InputBox("Launcher helper", "Name?", ""), "name");

    const auto& boxes = scripted::Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[0].input);
    EXPECT_EQ(boxes[0].caption, "Launcher helper");
    EXPECT_EQ(boxes[0].text, "Password?");
    EXPECT_EQ(boxes[0].echo, ieMasked);
    EXPECT_EQ(boxes[1].echo, ieMasked);
    EXPECT_EQ(boxes[1].answer, IDCANCEL);
    EXPECT_EQ(boxes[2].echo, ieVisible);
}

TEST(Scripted, EscapedExceptionsAreShownWithAFullStop)
{
    scripted::ClearBoxes();
    Application->Title = "Launcher helper";
    // Guard turns the exception into a box, so nothing reaches the test itself. The stop is added
    // only where the message lacks one.
    Application->Guard([] { throw Exception("Unable to create directory"); });
    Application->Guard([] { throw Exception("Ends with a stop."); });
    ASSERT_EQ(scripted::Boxes().size(), 2u);
    EXPECT_EQ(scripted::Boxes()[0].text, "Unable to create directory.");
    EXPECT_EQ(scripted::Boxes()[0].caption, "Launcher helper");
    EXPECT_EQ(scripted::Boxes()[0].icon, unsigned(MB_ICONSTOP));
    EXPECT_EQ(scripted::Boxes()[1].text, "Ends with a stop.");
}

TEST(Scripted, TimersFireAsTheClockMoves)
{
    TForm form(Application);
    auto* timer = new TTimer(&form);
    int fired = 0;
    timer->OnTimer = [&](TObject*) { ++fired; };
    // No interval is set, so the counts rest on the default of 1000 ms. The clock goes to 999
    // (none), 1000 (one), then 3500, passing 2000 and 3000 (three in all).
    scripted::AdvanceTime(999);
    EXPECT_EQ(fired, 0);
    scripted::AdvanceTime(1);
    EXPECT_EQ(fired, 1);
    scripted::AdvanceTime(2500);
    EXPECT_EQ(fired, 3);
    timer->SetEnabled(false);
    scripted::AdvanceTime(5000);
    EXPECT_EQ(fired, 3);
}

TEST(Scripted, PostedActionsRunDuringProcessMessages)
{
    int ran = 0;
    // With a count of 2 the action sits out the first ProcessMessages call and runs in the second.
    scripted::PostAction([&] { ++ran; }, 2);
    Application->ProcessMessages();
    EXPECT_EQ(ran, 0);
    Application->ProcessMessages();
    EXPECT_EQ(ran, 1);
}

// The scripted backend measures 7 pixels a byte in a 12-pixel font.
TEST(Forms, FixedLabelShortensInTheMiddle)
{
    // At 70 pixels ten bytes fit. The dots take three, and the other seven are split four to the
    // start and three to the end, giving "abcd...nop". A Thai letter is three bytes in UTF-8, so
    // one whole letter fits on each side.
    const struct {
        const char* what;
        bool autoSize;
        TEllipsisPosition ellipsis;
        int width;
        std::string caption, shown;
    } cases[] = {
        {"a text that fits", false, epPathEllipsis, 70, "abcdefghij", "abcdefghij"},
        {"the start and the end stay", false, epPathEllipsis, 70, "abcdefghijklmnop", "abcd...nop"},
        {"characters stay whole", false, epPathEllipsis, 70, "\u0e01\u0e02\u0e04\u0e07\u0e08\u0e09", "\u0e01...\u0e09"},
        {"room for the dots only", false, epPathEllipsis, 7, "abcdef", "..."},
        {"no ellipsis asked", false, epNone, 70, "abcdefghijklmnop", "abcdefghijklmnop"},
        {"sized to its text", true, epPathEllipsis, 70, "abcdefghijklmnop", "abcdefghijklmnop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TForm form(Application);
        auto* label = new TLabel(&form);
        TFont f;
        f.Height = -12;
        label->SetFont(f);
        // Set before the width and the caption, because an auto-sized label takes its width from
        // its text.
        label->SetAutoSize(c.autoSize);
        label->SetEllipsisPosition(c.ellipsis);
        label->SetWidth(c.width);
        label->SetCaption(c.caption);
        EXPECT_EQ(label->ShownText(), c.shown);
        // Only the shown text is shortened; the caption stays whole.
        EXPECT_EQ(label->Caption(), c.caption);
        if (!c.autoSize) {
            EXPECT_EQ(label->Width(), c.width);
        }
    }
}

TEST(Forms, ControlsKeepTheirSettings)
{
    TForm form(Application);
    form.SetClientWidth(327);
    form.SetClientHeight(75);
    form.SetBorderStyle(bsDialog);
    form.SetBorderIcons(0);
    auto* bar = new TProgressBar(&form);
    bar->SetPosition(150);
    EXPECT_EQ(bar->Position(), 150);        // kept as given
    EXPECT_DOUBLE_EQ(bar->Fraction(), 1.0); // shown full
    bar->SetPosition(-20);
    EXPECT_DOUBLE_EQ(bar->Fraction(), 0.0);
    auto* label = new TLabel(&form);
    TFont f;
    f.Height = -12;
    label->SetFont(f);
    label->SetCaption("abc");
    EXPECT_GT(label->Width(), 0); // sized to its text
    // From here a caption no longer changes the width: the 30 bytes set below would measure 210
    // pixels, yet 280 must stay.
    label->SetAutoSize(false);
    label->SetWidth(280);
    label->SetCaption("a much longer text than before");
    EXPECT_EQ(label->Width(), 280);
    auto* button = new TButton(&form);
    button->SetCaption("&Cancel");
    button->SetDefault(true);
    int clicks = 0;
    // Counts only when the sender is this button, so it also checks what the handler is passed.
    button->OnClick = [&](TObject* s) { clicks += s == button; };
    EXPECT_EQ(form.DefaultButton(), button);
    button->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.Controls().size(), 3u);

#ifndef _WIN32
    // The layer's stand-ins of the window calls find the form by its
    // handle (on Windows the calls are the system's, for real windows).
    RECT r;
    form.SetLeft(10);
    form.SetTop(20);
    ASSERT_TRUE(GetWindowRect(form.Handle(), &r));
    EXPECT_EQ(r.right - r.left, 327);
    // SWP_NOSIZE makes the two zero sizes ignored; only the position changes.
    ASSERT_TRUE(SetWindowPos(form.Handle(), nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_EQ(form.Left(), 100);
    RECT work;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    // The address of a local variable is no form's handle, so the lookup must fail.
    EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(&r), &r));
#endif
}

TEST(Forms, CloseOfAnotherFormHidesIt)
{
    TForm other(Application);
    other.Show();
    EXPECT_TRUE(scripted::FormVisible(other));
    // This form was not made by CreateForm, and closing it must not end the application.
    other.Close();
    EXPECT_FALSE(scripted::FormVisible(other));
    EXPECT_FALSE(Application->Terminated());
}
