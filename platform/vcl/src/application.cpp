/*
 * Ties the application object and the dialog functions to a single backend, which is made on first
 * need by the maker set at that moment. Gui() is the way to it: the run loop, message pumping and
 * boxes all pass through there, so a maker must be set before the first such call. Run hooks up
 * interrupts, shows the main form and hands control to the backend's loop; Terminate sets a flag
 * and wakes the backend. The button helpers turn message box flags into button IDs, so that
 * backends can read them alike.
 */
#include "platform.h"
#include "vcl/backend.h"
#include "vcl/dialogs.h"
#include "vcl/forms.h"

#include <algorithm>
#include <cstdlib>

namespace vcl {

namespace {
BackendMaker g_makeBackend = MakeWindowBackend;
}

void SetBackendMaker(BackendMaker maker)
{
    g_makeBackend = maker;
}

std::vector<int> MessageBoxButtons(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    // MB_OK and unknown types land here, so the list is never empty; MessageBoxDefault relies on
    // that when it falls back to the first entry.
    default: return {IDOK};
    }
}

int MessageBoxDefault(unsigned flags)
{
    const std::vector<int> buttons = MessageBoxButtons(flags);
    // The default-button flags step by 0x100, so the shift gives an index from zero: MB_YESNO with
    // MB_DEFBUTTON2 gives 1, which is IDNO. An index past the last button falls back to the first.
    const size_t n = (flags & MB_DEFMASK) >> 8;
    return buttons[n < buttons.size() ? n : 0];
}

int MessageBoxClosedAnswer(unsigned flags)
{
    const std::vector<int> buttons = MessageBoxButtons(flags);
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
        return IDCANCEL;
    // Without a Cancel button, closing an OK box counts as OK and closing a Yes/No box as No.
    return buttons.size() == 1 ? buttons[0] : IDNO;
}

TApplication::TApplication() : TComponent(nullptr)
{
}

TApplication::~TApplication()
{
    DestroyComponents();
    backend_.reset();
}

// The count is read afresh on each pass, because deleting one component can take others with it.
// Each takes itself off the list in its destructor.
void TApplication::DestroyComponents()
{
    // Forms and other components go while the backend still exists.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    mainForm_ = nullptr;
}

void TApplication::Reset()
{
    // The backend is kept, so a later run goes on with the same one.
    DestroyComponents();
    terminated_ = false;
    interrupted_ = false;
}

void TApplication::Initialize()
{
    Gui();
}

Backend& TApplication::Gui()
{
    if (!backend_) {
        backend_ = g_makeBackend();
        platform::PumpWhileShellOpens([] { Application->ProcessMessages(); });
    }
    return *backend_;
}

void TApplication::Run()
{
    Gui().CatchInterrupts(*this);
    // The flag is tested before and after showing the form: Terminate may have been called before
    // Run, or by code that runs as the form appears.
    if (mainForm_ && !terminated_)
        mainForm_->Show();
    if (!terminated_)
        Gui().RunLoop(*this);
}

void TApplication::Terminate()
{
    terminated_ = true;
    Gui().Wake();
}

void TApplication::Interrupt()
{
    interrupted_ = true;
    Terminate();
}

void TApplication::ProcessMessages()
{
    Gui().ProcessMessages();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    return Gui().MessageBox(text, caption, flags);
}

void TApplication::HandleException(const std::exception& e)
{
    std::string msg = e.what();
    // A full stop goes after any message that doesn't already end in
    // punctuation at or below '.'.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.')
        msg += '.';
    MessageBox(msg, Title, MB_OK | MB_ICONSTOP);
}

TApplication* ApplicationInstance()
{
    static TApplication* app = new TApplication(); // lives to the process's end
    return app;
}

// ---- Dialogs ----

TModalResult MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    // Both tables are indexed by TMsgDlgType, so their order must follow that enumeration.
    static const char* captions[] = {"Warning", "Error", "Information", "Confirm", ""};
    static const unsigned icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION, 0};
    // Yes with No is tested first and wins over OK with Cancel; a set with neither pair shows a
    // plain OK box.
    unsigned flags = MB_OK;
    if ((buttons & (mbYes | mbNo)) == (mbYes | mbNo))
        flags = (buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
    else if ((buttons & (mbOK | mbCancel)) == (mbOK | mbCancel))
        flags = MB_OKCANCEL;
    const int id = Application->MessageBox(msg, captions[type], flags | icons[type]);
    switch (id) {
    case IDOK: return mrOk;
    case IDCANCEL: return mrCancel;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrNone;
    }
}

void ShowMessage(const std::string& msg)
{
    Application->MessageBox(msg, Application->Title, MB_OK);
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& fallback)
{
    std::string value = fallback;
    // On cancel the fallback is returned, not whatever `value` holds by then.
    return InputQuery(caption, prompt, value) ? value : fallback;
}

std::string PasswordBox(const std::string& caption, const std::string& prompt)
{
    std::string value;
    return InputQuery(caption, prompt, value, ieMasked) ? value : std::string();
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, TInputEcho echo)
{
    return Application->Gui().InputQuery(caption, prompt, value, echo);
}

} // namespace vcl
