// The GTK 3 backend: real windows, GTK's main loop, modal GTK dialogs.
#include "vcl/backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include <algorithm>
#include <string>
#include <vector>

namespace vcl {

namespace {

// Scans byte by byte, which is fine for UTF-8 since '&' and '_' never occur inside a longer
// character. "&Save" becomes "_Save", "A && B" becomes "A & B", and "my_file" becomes "my__file",
// because a single '_' would make GTK underline the next letter. The test for "&&" must come
// before the one for a lone '&', or the pair would give two accelerator marks.
std::string Mnemonic(const std::string& caption)
{
    // '&' marks the accelerator on the platform, '_' in GTK; "&&" is a '&'.
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '_')
            out += "__";
        else if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&')
            out += '&', ++i;
        else if (caption[i] == '&')
            out += '_';
        else
            out += caption[i];
    }
    return out;
}

// The caller owns the result and frees it with pango_font_description_free.
PangoFontDescription* FontDescription(const TFont& f)
{
    PangoFontDescription* d = pango_font_description_new();
    // Tahoma is rarely installed here: fontconfig falls back to a family
    // that covers the text (Thai included, with the Thai fonts installed).
    pango_font_description_set_family(d, (f.Name + ",Sans").c_str());
    // A negative Height is the size in pixels itself, a positive one is cut to three quarters: -13
    // gives 13 and 16 gives 12. A result of 0, as from Height 0 or 1, falls back to 11 in the next
    // line.
    const int px = f.Height < 0 ? -f.Height : f.Height * 3 / 4;
    // An absolute size is in device units, not points, so the screen's resolution setting does not
    // scale the text.
    pango_font_description_set_absolute_size(d, double(px > 0 ? px : 11) * PANGO_SCALE);
    pango_font_description_set_weight(d, f.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

// The caller owns the returned list and drops it with pango_attr_list_unref.
PangoAttrList* FontAttributes(const TFont& f)
{
    PangoAttrList* list = pango_attr_list_new();
    PangoFontDescription* d = FontDescription(f);
    // The attribute keeps its own copy of the description, so ours is freed at once; the list
    // takes over the attribute.
    pango_attr_list_insert(list, pango_attr_font_desc_new(d));
    pango_font_description_free(d);
    // A negative Color adds no foreground attribute, and the text keeps the theme's colour.
    if (f.Color >= 0) {
        // Red is in the lowest byte of Color, blue in the third. Pango wants 16 bits a channel:
        // times 257 takes 0xFF to 0xFFFF and 0x80 to 0x8080, so the full range is reached.
        const guint16 r = guint16((f.Color & 0xFF) * 257), g = guint16(((f.Color >> 8) & 0xFF) * 257),
                      b = guint16(((f.Color >> 16) & 0xFF) * 257);
        pango_attr_list_insert(list, pango_attr_foreground_new(r, g, b));
    }
    return list;
}

// The native half of a form: the top-level window and the container in it that places controls at
// pixel positions. FormChanged allocates it, the form's NativeHandle holds it, and FormDestroyed
// deletes it.
struct FormWindow {
    GtkWidget* window;
    GtkWidget* fixed;
};

// Null before the first FormChanged and after FormDestroyed, so callers test it.
FormWindow* Native(TCustomForm& form)
{
    return static_cast<FormWindow*>(form.NativeHandle);
}

// The modal box on screen, if any: an interrupt ends it.
GtkDialog* g_runningDialog = nullptr;

// gtk_dialog_run spins a main loop of its own, in which a handler may open a second box. The outer
// box is therefore remembered and put back when the inner one ends. The dialog is not destroyed
// here: InputQuery still reads its entry afterwards.
int RunDialog(GtkDialog* dialog)
{
    GtkDialog* outer = g_runningDialog;
    g_runningDialog = dialog;
    const int response = gtk_dialog_run(dialog);
    g_runningDialog = outer;
    return response;
}

// GLib calls this from the main loop, not from within the signal handler, so it may call GTK
// freely.
gboolean OnInterruptSignal(gpointer data)
{
    static_cast<TApplication*>(data)->Interrupt();
    // Makes the innermost gtk_dialog_run return a negative response, which MessageBox turns into
    // its closed answer and InputQuery into false.
    if (g_runningDialog)
        gtk_dialog_response(g_runningDialog, GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_CONTINUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* form = static_cast<TCustomForm*>(data);
    // Without a system menu the window has no close button: it stays,
    // unless it is the main window, whose closing by the window manager
    // asks the program to end.
    if (form->BorderIcons() & biSystemMenu)
        Application->Guard([&] { form->Close(); });
    else if (form == Application->MainForm())
        Application->Interrupt();
    // TRUE stops GTK's default handling, which would destroy the window while the form's
    // FormWindow still points to it.
    return TRUE;
}

// The TButton itself is the signal's data, so its widget must not outlive it; ControlDestroyed
// sees to that.
void OnClicked(GtkButton*, gpointer data)
{
    auto* button = static_cast<TButton*>(data);
    Application->Guard([&] { button->Click(); });
}

// A message box button's text, with its accelerator.
const char* ButtonLabel(int id)
{
    switch (id) {
    case IDCANCEL: return "_Cancel";
    case IDABORT: return "_Abort";
    case IDRETRY: return "_Retry";
    case IDIGNORE: return "_Ignore";
    case IDYES: return "_Yes";
    case IDNO: return "_No";
    default: return "_OK";
    }
}

// Repeats until TimerDestroyed removes the source. That may happen inside Tick: GLib then ignores
// the value returned here.
gboolean OnTimer(gpointer data)
{
    static_cast<TTimer*>(data)->Tick();
    return G_SOURCE_CONTINUE;
}

// Maps forms, controls and timers to GTK objects, whose handles are kept in each object's
// NativeHandle rather than in a table here. FormChanged and ControlChanged create the native
// object on the first call, and at every call push the current properties to it again, so callers
// need not say what changed.
class GtkBackend : public Backend {
public:
    GtkBackend()
    {
        // Unlike gtk_init, this returns when there is no display instead of ending the process, so
        // the caller gets an exception it can handle.
        if (!gtk_init_check(nullptr, nullptr))
            throw Exception("Cannot open the display (is DISPLAY set?)");
    }

    void FormChanged(TCustomForm& form) override
    {
        FormWindow* w = Native(form);
        if (!w) {
            w = new FormWindow;
            w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            w->fixed = gtk_fixed_new();
            gtk_container_add(GTK_CONTAINER(w->window), w->fixed);
            g_signal_connect(w->window, "delete-event", G_CALLBACK(OnDelete), &form);
            // Must be set before the loop below: ControlChanged returns early while the form has
            // no window. The loop creates the widgets of controls that were added before the
            // window existed.
            form.NativeHandle = w;
            for (TControl* c : form.Controls())
                ControlChanged(*c);
        }
        GtkWindow* win = GTK_WINDOW(w->window);
        gtk_window_set_title(win, form.Caption().c_str());
        // The client size is asked of the container, not the window. A window that can't be
        // resized takes exactly the size its content asks for; for a resizable one this is the
        // minimum.
        gtk_widget_set_size_request(w->fixed, form.ClientWidth(), form.ClientHeight());
        const bool dialog = form.BorderStyle() == bsDialog || form.BorderStyle() == bsSingle;
        gtk_window_set_resizable(win, !dialog);
        if (dialog)
            gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_deletable(win, (form.BorderIcons() & biSystemMenu) != 0);
        gtk_window_set_keep_above(win, form.FormStyle() == fsStayOnTop);
        // A centred form gets its place in FormShown, so its designed Left and Top are not applied
        // here.
        if (!Centred(form))
            gtk_window_move(win, form.Left(), form.Top());
        // The default button may have no widget yet; ControlChanged makes it the default when it
        // creates one.
        if (TButton* b = form.DefaultButton(); b && b->NativeHandle)
            gtk_window_set_default(win, GTK_WIDGET(b->NativeHandle));
    }

    void FormShown(TCustomForm& form, bool visible) override
    {
        if (FormWindow* w = Native(form)) {
            if (visible && Centred(form)) {
                // Centred on the screen's work area, whatever the designed place.
                // Left and Top follow, so that they say where it really is.
                const RECT work = WorkArea();
                // Half the space left over on each side, from the work area's own origin: a form
                // 400 wide in a work area from 0 to 1920 gets left 760.
                const int left = work.left + (work.right - work.left - form.Width()) / 2;
                const int top = work.top + (work.bottom - work.top - form.Height()) / 2;
                gtk_window_move(GTK_WINDOW(w->window), left, top);
                form.SetLeft(left);
                form.SetTop(top);
            }
            if (visible)
                gtk_widget_show_all(w->window);
            else
                gtk_widget_hide(w->window);
        }
    }

    static bool Centred(const TCustomForm& form)
    {
        return form.Position() == poScreenCenter || form.Position() == poDesktopCenter;
    }

    void FormDestroyed(TCustomForm& form) override
    {
        if (FormWindow* w = Native(form)) {
            gtk_widget_destroy(w->window);
            delete w;
            // Cleared so that Native reports no window and a second call does nothing.
            form.NativeHandle = nullptr;
        }
    }

    void ControlChanged(TControl& c) override
    {
        TCustomForm* form = c.Parent();
        // Without a window there is nothing to put the widget in; FormChanged calls again for each
        // control once it has made one.
        if (!form || !Native(*form))
            return;
        GtkWidget* widget = static_cast<GtkWidget*>(c.NativeHandle);
        if (!widget) {
            if (dynamic_cast<TLabel*>(&c)) {
                widget = gtk_label_new("");
                gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
                gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_NONE);
            } else if (auto* b = dynamic_cast<TButton*>(&c)) {
                widget = gtk_button_new_with_mnemonic("");
                // GTK requires this before the widget can be made a window's default.
                gtk_widget_set_can_default(widget, TRUE);
                g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), b);
            } else if (dynamic_cast<TProgressBar*>(&c)) {
                widget = gtk_progress_bar_new();
            } else {
                // Other kinds of control get no widget, and their NativeHandle stays null.
                return;
            }
            c.NativeHandle = widget;
            // The container takes ownership of the new widget.
            gtk_fixed_put(GTK_FIXED(Native(*form)->fixed), widget, c.Left(), c.Top());
            if (form->Visible())
                gtk_widget_show(widget);
        }
        gtk_fixed_move(GTK_FIXED(Native(*form)->fixed), widget, c.Left(), c.Top());
        gtk_widget_set_visible(widget, c.Visible());
        if (auto* l = dynamic_cast<TLabel*>(&c)) {
            // Set as plain text: '&', '_' and '<' show as they are, with no accelerator or markup.
            gtk_label_set_text(GTK_LABEL(widget), l->ShownText().c_str());
            PangoAttrList* attrs = FontAttributes(l->EffectiveFont());
            // The label takes its own reference, so ours is dropped next.
            gtk_label_set_attributes(GTK_LABEL(widget), attrs);
            pango_attr_list_unref(attrs);
            if (l->AutoSize())
                gtk_widget_set_size_request(widget, -1, -1);
            else
                gtk_widget_set_size_request(widget, l->Width(), l->Height());
            // A fixed-width label cuts a long text instead of growing: with
            // an ellipsis and no width in characters, its natural width is
            // the one asked for, and the window around it keeps its size.
            gtk_label_set_ellipsize(GTK_LABEL(widget), l->AutoSize() ? PANGO_ELLIPSIZE_NONE
                                                       : l->EllipsisPosition() == epPathEllipsis
                                                           ? PANGO_ELLIPSIZE_MIDDLE
                                                           : PANGO_ELLIPSIZE_END);
            gtk_label_set_max_width_chars(GTK_LABEL(widget), l->AutoSize() ? -1 : 0);
            gtk_widget_set_tooltip_text(widget, l->ShowHint() ? l->Hint().c_str() : nullptr);
        } else if (auto* b = dynamic_cast<TButton*>(&c)) {
            // The button was created with a mnemonic label, so the underscores from Mnemonic are
            // still read as accelerators here.
            gtk_button_set_label(GTK_BUTTON(widget), Mnemonic(b->Caption()).c_str());
            gtk_widget_set_size_request(widget, b->Width(), b->Height());
            if (b->Default())
                gtk_window_set_default(GTK_WINDOW(Native(*form)->window), widget);
        } else if (auto* p = dynamic_cast<TProgressBar*>(&c)) {
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget), p->Fraction());
            gtk_widget_set_size_request(widget, p->Width(), p->Height());
        }
    }

    void ControlDestroyed(TControl& c) override
    {
        if (c.NativeHandle) {
            // Destroying the widget also takes it out of its container and drops its "clicked"
            // handler.
            gtk_widget_destroy(static_cast<GtkWidget*>(c.NativeHandle));
            c.NativeHandle = nullptr;
        }
    }

    // Removes any running source first, so a change never leaves two, and the interval starts
    // afresh. The handle is GLib's source id stored as a pointer; ids are above 0, so null means
    // no timer.
    void TimerChanged(TTimer& timer) override
    {
        TimerDestroyed(timer);
        if (timer.Enabled() && timer.Interval() > 0)
            timer.NativeHandle = reinterpret_cast<void*>(uintptr_t(g_timeout_add(timer.Interval(), OnTimer, &timer)));
    }

    void TimerDestroyed(TTimer& timer) override
    {
        if (timer.NativeHandle) {
            g_source_remove(guint(reinterpret_cast<uintptr_t>(timer.NativeHandle)));
            timer.NativeHandle = nullptr;
        }
    }

    // Lays the text out without any widget, so it works before the form has a window. It uses the
    // same FontDescription as the labels. No width is set on the layout, so lines break only where
    // the text has line breaks.
    void MeasureText(const TControl& c, const std::string& text, int& width, int& height) override
    {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* ctx = pango_font_map_create_context(map);
        PangoLayout* layout = pango_layout_new(ctx);
        PangoFontDescription* d = FontDescription(c.EffectiveFont());
        pango_layout_set_font_description(layout, d);
        pango_layout_set_text(layout, text.c_str(), -1);
        pango_layout_get_pixel_size(layout, &width, &height);
        pango_font_description_free(d);
        g_object_unref(layout);
        g_object_unref(ctx);
    }

    void RunLoop(TApplication& app) override
    {
        // Each iteration sleeps until something happens, and Terminated is looked at only between
        // iterations. Ending the program while the loop sleeps therefore takes a Wake.
        while (!app.Terminated())
            g_main_context_iteration(nullptr, TRUE);
    }

    void ProcessMessages() override
    {
        // Never blocks: handles what is waiting and returns.
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
    }

    void Wake() override { g_main_context_wakeup(nullptr); }

    void CatchInterrupts(TApplication& app) override
    {
        if (catching_)
            return;
        // A second call would add another source for each signal, and one interrupt would then be
        // handled twice.
        catching_ = true;
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            g_unix_signal_add(sig, OnInterruptSignal, &app);
    }

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        GtkWidget* dialog = gtk_dialog_new();
        gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(box), 12);
        const char* icon = nullptr;
        switch (flags & MB_ICONMASK) {
        case MB_ICONHAND: icon = "dialog-error"; break;
        case MB_ICONQUESTION: icon = "dialog-question"; break;
        case MB_ICONEXCLAMATION: icon = "dialog-warning"; break;
        case MB_ICONASTERISK: icon = "dialog-information"; break;
        }
        if (icon)
            gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG), FALSE, FALSE, 0);
        // Pango breaks lines at CR, LF and CR LF, as the platform does.
        GtkWidget* label = gtk_label_new(text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box);

        const std::vector<int> buttons = MessageBoxButtons(flags);
        // The button's id doubles as the GTK response, so the answer needs no translation. GTK's
        // own responses are negative and can't be mistaken for one.
        for (int id : buttons)
            gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonLabel(id), id);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), MessageBoxDefault(flags));
        gtk_widget_show_all(dialog);
        int response = RunDialog(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // Lets the box leave the screen before the caller goes on, perhaps with long work that
        // does not return to the loop.
        ProcessMessages();
        if (response < 0)
            response = MessageBoxClosedAnswer(flags); // closed by the window manager
        return response;
    }

    // `value` is the text first shown, and is replaced only on OK; Cancel, closing the box or an
    // interrupt leave it as it was.
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, TInputEcho echo) override
    {
        GtkWidget* dialog = gtk_dialog_new_with_buttons(caption.c_str(), nullptr, GTK_DIALOG_MODAL, "_OK",
                                                        GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(box), 12);
        GtkWidget* label = gtk_label_new(prompt.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), value.c_str());
        // Enter in the entry presses the default button, which is OK through the default response
        // set below; both calls are needed.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        if (echo == ieMasked) {
            // Bullets instead of the text; input methods keep no record of it.
            gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
            gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
        }
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(area), box);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        gtk_widget_show_all(dialog);
        const int response = RunDialog(GTK_DIALOG(dialog));
        const bool ok = response == GTK_RESPONSE_OK;
        // The string belongs to the entry, so it is copied before the dialog is destroyed.
        if (ok)
            value = gtk_entry_get_text(GTK_ENTRY(entry));
        gtk_widget_destroy(dialog);
        ProcessMessages();
        return ok;
    }

    RECT WindowRect(TCustomForm& form) override
    {
        // The form's own numbers serve while it has no window. Right and bottom are one past the
        // last pixel: a 400 by 300 window at (100, 50) gives {100, 50, 500, 350}.
        int x = form.Left(), y = form.Top(), w = form.Width(), h = form.Height();
        if (FormWindow* fw = Native(form)) {
            gtk_window_get_position(GTK_WINDOW(fw->window), &x, &y);
            gtk_window_get_size(GTK_WINDOW(fw->window), &w, &h);
        }
        return {x, y, x + w, y + h};
    }

    RECT WorkArea() override
    {
        GdkDisplay* display = gdk_display_get_default();
        // A display need not have a primary monitor; the first one then stands in, and a fixed
        // 1024 by 768 when there is none at all.
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor && display)
            monitor = gdk_display_get_monitor(display, 0);
        if (!monitor)
            return {0, 0, 1024, 768};
        GdkRectangle r;
        gdk_monitor_get_workarea(monitor, &r);
        // The origin is added because a monitor need not start at (0, 0), and panels may push the
        // work area in.
        return {r.x, r.y, r.x + r.width, r.y + r.height};
    }

    void MoveWindow(TCustomForm& form, int left, int top) override
    {
        if (FormWindow* w = Native(form)) {
            // Drops any placement rule GTK holds for the window, so that it does not compete with
            // the move.
            gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_NONE);
            gtk_window_move(GTK_WINDOW(w->window), left, top);
        }
    }

private:
    bool catching_ = false;
};

} // namespace

// Never returns null: without a display the constructor throws.
std::unique_ptr<Backend> MakeWindowBackend()
{
    return std::make_unique<GtkBackend>();
}

} // namespace vcl
