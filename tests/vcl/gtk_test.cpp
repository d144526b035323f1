// A real GTK window: a form with a label, a progress bar and a timer that
// moves the bar and closes the form, which ends the message loop; input
// boxes typed into while they are up.
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "launcher_like_form.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

// The visible top-level window with this title on the display, or null.
GtkWidget* ShownWindow(const std::string& title)
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !found; w = w->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
        if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    return found;
}

bool ShownOnDisplay(const std::string& title)
{
    return ShownWindow(title) != nullptr;
}

// The first text entry in `widget` or below it.
GtkEntry* FindEntry(GtkWidget* widget)
{
    if (GTK_IS_ENTRY(widget))
        return GTK_ENTRY(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkEntry* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !found; c = c->next)
        found = FindEntry(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// The user at an input box: looks at its entry, types and presses OK.
struct Typist {
    std::string caption;
    bool sawEntry = false;
    bool textVisible = true;

    static gboolean Type(gpointer self)
    {
        auto* t = static_cast<Typist*>(self);
        GtkWidget* box = ShownWindow(t->caption);
        if (!box)
            return G_SOURCE_CONTINUE;
        if (GtkEntry* entry = FindEntry(box)) {
            t->sawEntry = true;
            t->textVisible = gtk_entry_get_visibility(entry);
            gtk_entry_set_text(entry, "typed");
        }
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
    }
};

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

TEST(GtkBackend, InputBoxesMaskWhatIsTypedOnlyWhenAskedTo)
{
    Application->Initialize();
    const struct {
        const char* caption;
        TInputEcho echo;
    } cases[] = {{"Your name", ieVisible}, {"Your password", ieMasked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Typist typist{c.caption};
        g_timeout_add(50, Typist::Type, &typist);
        std::string value;
        EXPECT_TRUE(InputQuery(c.caption, "Type it", value, c.echo));
        EXPECT_EQ(value, "typed");
        ASSERT_TRUE(typist.sawEntry);
        EXPECT_EQ(typist.textVisible, c.echo == ieVisible);
    }
}
