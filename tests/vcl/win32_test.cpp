// Real Win32 windows: a form with a Thai label, a progress bar and a timer;
// Enter on the default button; input boxes, plain and masked, answered from
// the keyboard; a message box ended by the session's end.
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "launcher_like_form.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

using namespace vcl;

namespace {

// Posts a key press to the window that has the keyboard focus.
void PressKey(HWND window, WPARAM key)
{
    // Posted rather than sent, so the call returns at once and the running message loop handles
    // the key later. The key-up value carries the "was down" and "being released" bits besides the
    // repeat count of 1.
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

class TestForm : public testutil::LauncherLikeForm {
public:
    explicit TestForm(TComponent* owner) : LauncherLikeForm(owner, "Extracting file .....") {}
};

class Win32Backend : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Title = "Launcher helper";
        Application->Initialize();
        // Fills in the fixture's pointer. Closing this form is what ends Run in the tests below.
        Application->CreateForm(form);
    }
    // Application outlives each test and is left terminated or interrupted, so it is reset before
    // the next one starts.
    void TearDown() override { Application->Reset(); }
    TestForm* form = nullptr;
};

} // namespace

TEST_F(Win32Backend, FormShowsItsControlsCentredAndClosesItself)
{
    int ticks = 0;
    bool visible = false;
    RECT placed{}, work{};
    LOGFONTA font{};
    int barPosition = -1, barMax = -1;
    // Run blocks until the form closes, so the first tick measures the live window into locals,
    // the second closes it, and the checks follow after Run.
    form->timer->OnTimer = [&](TObject*) {
        if (++ticks == 1) {
            visible = IsWindowVisible(form->Handle());
            GetWindowRect(form->Handle(), &placed);
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            const HWND label = static_cast<HWND>(form->label->NativeHandle);
            GetObjectA(HGDIOBJ(SendMessageA(label, WM_GETFONT, 0, 0)), sizeof font, &font);
            form->bar->SetPosition(60);
            const HWND bar = static_cast<HWND>(form->bar->NativeHandle);
            barPosition = int(SendMessageA(bar, PBM_GETPOS, 0, 0));
            // FALSE asks for the upper limit of the range.
            barMax = int(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
        } else {
            form->Close();
        }
    };
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Application->Interrupted());
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(visible);
    EXPECT_STREQ(font.lfFaceName, "Tahoma");
    EXPECT_EQ(font.lfCharSet, THAI_CHARSET);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    // Stops here when there is no range, since the next line divides by it.
    ASSERT_GT(barMax, 0) << "no progress bar control";
    // Compared as a percentage, so the control may use a range other than 0 to 100.
    EXPECT_EQ(barPosition * 100 / barMax, 60);
    EXPECT_GT(form->label->Width(), 0);
    // Centred on the work area from its real size; Left and Top say so.
    const int width = placed.right - placed.left, height = placed.bottom - placed.top;
    EXPECT_GE(width, 327);
    // One pixel of slack covers the rounding when the spare width is odd.
    EXPECT_NEAR(placed.left, work.left + (work.right - work.left - width) / 2, 1);
    EXPECT_NEAR(placed.top, work.top + (work.bottom - work.top - height) / 2, 1);
    EXPECT_EQ(form->Left(), placed.left);
    EXPECT_EQ(form->Top(), placed.top);
}

TEST_F(Win32Backend, EnterPressesTheDefaultButton)
{
    auto* button = new TButton(form);
    button->SetBounds(120, 45, 75, 25);
    button->SetCaption("&Cancel");
    button->SetDefault(true);
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        ++clicks;
        // Nothing else closes the form here, so Run returns only once Enter has reached the
        // button.
        form->Close();
    };
    form->timer->OnTimer = [&](TObject*) {
        form->timer->SetEnabled(false);
        PressKey(GetFocus() ? GetFocus() : form->Handle(), VK_RETURN);
    };
    Application->Run();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Win32Backend, InputBoxTakesTheTypedTextOnEnter)
{
    std::string value = "old";
    bool ok = false;
    form->timer->OnTimer = [&](TObject*) {
        // The box runs its own message loop inside this handler. Left enabled, the timer would
        // tick again there and open a second box.
        form->timer->SetEnabled(false);
        // While the box is up, a timer of its own answers it.
        auto* answer = new TTimer(form);
        // Has to be set up before InputQuery, which does not return until the box is answered.
        answer->SetInterval(200);
        answer->OnTimer = [answer](TObject*) {
            answer->SetEnabled(false);
            const HWND box = FindWindowA("VclInputBox", "Password");
            const HWND edit = GetFocus();
            // Replaces the whole content, so the "old" that was passed in must not survive in the
            // result.
            SetWindowTextA(edit, "typed");
            PressKey(edit ? edit : box, VK_RETURN);
        };
        ok = InputQuery("Password", "Enter the password", value);
        form->Close();
    };
    Application->Run();
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, "typed");
}

// What is typed shows as it is, or masked for a secret.
TEST_F(Win32Backend, InputBoxMasksWhatIsTypedOnlyWhenAskedTo)
{
    const TInputEcho echoes[] = {ieVisible, ieMasked};
    // -1 marks a style that was never read.
    LONG_PTR styles[2] = {-1, -1};
    form->timer->OnTimer = [&](TObject*) {
        form->timer->SetEnabled(false);
        // The boxes come one after the other, as InputQuery returns only when its box is closed;
        // each gets a timer of its own.
        for (int i = 0; i < 2; ++i) {
            auto* answer = new TTimer(form);
            answer->SetInterval(200);
            // The index is captured by value so that each handler writes to its own slot.
            answer->OnTimer = [answer, &styles, i](TObject*) {
                answer->SetEnabled(false);
                const HWND edit = GetFocus();
                styles[i] = edit ? GetWindowLongPtrA(edit, GWL_STYLE) : -1;
                PressKey(edit, VK_RETURN);
            };
            std::string value;
            InputQuery("Secret", "Enter it", value, echoes[i]);
        }
        form->Close();
    };
    Application->Run();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Must come before the mask check: -1 has all bits set and would pass for a masked field.
        ASSERT_NE(styles[i], -1) << "no focused edit field";
        EXPECT_EQ((styles[i] & ES_PASSWORD) != 0, echoes[i] == ieMasked);
    }
}

TEST_F(Win32Backend, TheSessionsEndInterruptsAndEndsTheBox)
{
    int answer = 0;
    form->timer->OnTimer = [&](TObject*) {
        form->timer->SetEnabled(false);
        // Posted before the box opens, so the message waits in the queue until the box's own loop
        // takes it.
        PostMessageA(form->Handle(), WM_QUERYENDSESSION, 0, 0);
        answer = Application->MessageBox("Continue?", "Launcher helper", MB_OKCANCEL | MB_ICONQUESTION);
    };
    // No handler closes the form or answers the box, so Run can return only because the session's
    // end stops both.
    Application->Run();
    EXPECT_TRUE(Application->Interrupted());
    // Cancel is neither the starting value 0 nor the default button, which is OK.
    EXPECT_EQ(answer, IDCANCEL);
}
