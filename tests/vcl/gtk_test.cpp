// A real GTK window: a form with a label, a progress bar and a timer that
// moves the bar and closes the form, which ends the message loop.
#include "vcl/forms.h"
#include "launcher_like_form.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Whether a visible top-level window with this title is on the display.
bool ShownOnDisplay(const std::string& title)
{
    bool found = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
        found = found || (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w->data)));
    }
    g_list_free(windows);
    return found;
}

class TestForm : public testutil::LauncherLikeForm {
public:
    explicit TestForm(TComponent* owner)
        : LauncherLikeForm(owner, "\xE0\xB8\x97\xE0\xB8\x94\xE0\xB8\xAA\xE0\xB8\xAD\xE0\xB8\x9A") // ทดสอบ
    {
        timer->OnTimer = [this](TObject*) {
            ++ticks;
            if (ticks == 1) {
                shownWhenTicked = ShownOnDisplay(Caption());
                GetWindowRect(Handle(), &placed);
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
                bar->SetPosition(60);
            } else {
                timer->SetEnabled(false);
                Close();
            }
        };
    }
    int ticks = 0;
    bool shownWhenTicked = false;
    RECT placed{}, work{};
};

} // namespace

TEST(GtkBackend, FormAppearsAndClosesItself)
{
    Application->Title = "Launcher helper";
    Application->Initialize();
    TestForm* form = nullptr;
    Application->CreateForm(form);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(form->ticks, 2);
    EXPECT_TRUE(form->shownWhenTicked);
    EXPECT_EQ(form->bar->Position(), 60);
    EXPECT_GT(form->label->Width(), 0);
    // Centred on the screen, not at its designed place.
    EXPECT_NEAR(form->placed.left, (form->work.right - form->work.left - 327) / 2, 2);
    EXPECT_NEAR(form->placed.top, (form->work.bottom - form->work.top - 75) / 2, 2);
    Application->DestroyComponents();
}
