// What korrin's windows show, for its end-to-end test (test_korrin.py):
// loaded with LD_PRELOAD into the shipped program, this library stands in
// front of the GTK calls the backend shows things with, passes each on to
// GTK, and appends one line per thing shown to the file GTK_SHOWN_RECORD
// names:  KIND <tab> A <tab> B, with CR, LF and tab written \r, \n, \t.
//   show / hide   a form's window, A its title
//   label         a form's label taking a new text, A the text
//   progress      a progress bar taking a new fraction, A the fraction
//   box / input   a message box (A title, B text) or an input box (A title, B prompt)
//   answer        the response a box was closed with, A the number
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The next definition of `name` after this library's: GTK's own.
template <typename Function>
Function Next(Function, const char* name)
{
    static_assert(sizeof(Function) == sizeof(void*));
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "gtk_shown_record: %s not found after this library\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}
#define GTK_NEXT(function) Next(&function, #function)

std::string Escaped(const char* text)
{
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c) {
        switch (*c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += *c;
        }
    }
    return out;
}

class Record {
public:
    Record()
    {
        if (const char* path = std::getenv("GTK_SHOWN_RECORD"); path && *path)
            file_ = std::fopen(path, "a");
    }
    ~Record()
    {
        if (file_)
            std::fclose(file_);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    void Line(const char* kind, const char* a, const char* b = "")
    {
        if (!file_)
            return;
        std::fprintf(file_, "%s\t%s\t%s\n", kind, Escaped(a).c_str(), Escaped(b).c_str());
        std::fflush(file_);
    }

private:
    FILE* file_ = nullptr;
};

Record& TheRecord()
{
    static Record record;
    return record;
}

// The text of the first label under `widget` outside any button: a box's
// message or an input box's prompt.
const char* FirstLabelText(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget) || GTK_IS_BUTTON(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    const char* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FirstLabelText(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

bool HoldsEntry(GtkWidget* widget)
{
    if (GTK_IS_ENTRY(widget))
        return true;
    if (!GTK_IS_CONTAINER(widget))
        return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    bool found = false;
    for (GList* c = children; c && !found; c = c->next)
        found = HoldsEntry(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// A form's controls sit in a GtkFixed; a box's label does not.
bool OnForm(GtkWidget* widget)
{
    return GTK_IS_FIXED(gtk_widget_get_parent(widget));
}

// The preload stops at korrin: the programs it starts (the shell's "open")
// run without this library, or a sanitizer run time loaded before it.
__attribute__((constructor)) void KeepToThisProcess()
{
    unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void gtk_widget_show_all(GtkWidget* widget)
{
    static const auto next = GTK_NEXT(gtk_widget_show_all);
    next(widget);
    if (GTK_IS_DIALOG(widget)) {
        GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(widget));
        TheRecord().Line(HoldsEntry(content) ? "input" : "box", gtk_window_get_title(GTK_WINDOW(widget)),
                         FirstLabelText(content));
    } else if (GTK_IS_WINDOW(widget)) {
        TheRecord().Line("show", gtk_window_get_title(GTK_WINDOW(widget)));
    }
}

__attribute__((visibility("default"))) void gtk_widget_hide(GtkWidget* widget)
{
    static const auto next = GTK_NEXT(gtk_widget_hide);
    if (GTK_IS_WINDOW(widget) && !GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget))
        TheRecord().Line("hide", gtk_window_get_title(GTK_WINDOW(widget)));
    next(widget);
}

__attribute__((visibility("default"))) void gtk_label_set_text(GtkLabel* label, const char* text)
{
    static const auto next = GTK_NEXT(gtk_label_set_text);
    const bool changed = g_strcmp0(gtk_label_get_text(label), text) != 0;
    next(label, text);
    if (changed && OnForm(GTK_WIDGET(label)))
        TheRecord().Line("label", text);
}

__attribute__((visibility("default"))) void gtk_progress_bar_set_fraction(GtkProgressBar* bar, gdouble fraction)
{
    static const auto next = GTK_NEXT(gtk_progress_bar_set_fraction);
    const bool changed = gtk_progress_bar_get_fraction(bar) != fraction;
    next(bar, fraction);
    if (changed) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.4f", gtk_progress_bar_get_fraction(bar));
        TheRecord().Line("progress", shown);
    }
}

__attribute__((visibility("default"))) gint gtk_dialog_run(GtkDialog* dialog)
{
    static const auto next = GTK_NEXT(gtk_dialog_run);
    const gint response = next(dialog);
    TheRecord().Line("answer", std::to_string(response).c_str());
    return response;
}

} // extern "C"
