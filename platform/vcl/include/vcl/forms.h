// The application object, forms and the controls the programs use.
//
// Everything runs on one thread.  A control keeps its settings; the GUI
// backend (GTK or Win32 for real windows, chosen at build time, or a
// scripted one for tests) shows them.
// Events are std::function members, raised only when assigned; an exception
// that escapes one reaches TApplication::HandleException, which shows it and
// lets the program go on.
#pragma once

#include "vcl/classes.h"
#include "winapi.h"

#include <memory>
#include <string>

namespace vcl {

class Backend;
class TCustomForm;

using TColor = int32_t; // 0x00BBGGRR
constexpr TColor clBlack = 0x000000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = -16777201; // the system colour of dialog faces

// Character sets of a font, as CreateFont takes them.  On Windows wingdi.h
// defines these names as macros with the same values; declaring them again
// would clash, so the system's are used there.
#ifndef _WIN32
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t THAI_CHARSET = 222;
#endif

struct TFont {
    std::string Name = "Tahoma";
    int Height = -11; // negative: character height in pixels
    TColor Color = clBlack;
    bool Bold = false;
    uint8_t Charset = DEFAULT_CHARSET;
    bool operator==(const TFont& o) const
    {
        return Name == o.Name && Height == o.Height && Color == o.Color && Bold == o.Bold && Charset == o.Charset;
    }
};

// A visible control on a form.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TCustomForm* Parent() const { return parent_; }
    void SetParent(TCustomForm* form);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }

    // The font the control is drawn with: its own, or its form's.
    TFont EffectiveFont() const;

    // Backend data attached to the control (its native widget).
    void* NativeHandle = nullptr;

protected:
    virtual void SizeToText() {}
    void Changed();

    std::string caption_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

private:
    TCustomForm* parent_ = nullptr;
    TFont font_;
    bool parentFont_ = true;
    bool visible_ = true;
    std::string hint_;
    bool showHint_ = false;
};

// How a label with AutoSize off shows a text wider than itself: epNone
// leaves it to the backend (cut at the end); epPathEllipsis takes out the
// middle for "...", keeping the start and the end, in every backend.
enum TEllipsisPosition { epNone, epPathEllipsis };

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    TEllipsisPosition EllipsisPosition() const { return ellipsis_; }
    void SetEllipsisPosition(TEllipsisPosition v);
    // What the label shows: the caption, shortened by EllipsisPosition to
    // the label's width.
    std::string ShownText() const;

protected:
    void SizeToText() override;

private:
    bool autoSize_ = true;
    TEllipsisPosition ellipsis_ = epNone;
};

class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);
    // The form's default button: Enter presses it.
    bool Default() const { return default_; }
    void SetDefault(bool v);
    // Runs OnClick as a user's click does.
    void Click();
    TNotifyEvent OnClick;

private:
    bool default_ = false;
};

class TProgressBar : public TControl {
public:
    explicit TProgressBar(TComponent* owner);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMin(int v);
    void SetMax(int v);
    // Any value is kept; what is shown is clamped to Min..Max.
    void SetPosition(int v);
    // The shown fraction, 0..1.
    double Fraction() const;

private:
    int min_ = 0, max_ = 100, position_ = 0;
};

// Fires OnTimer every Interval milliseconds while Enabled, through the
// application's message loop.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    TNotifyEvent OnTimer;
    // Called by the backend when the interval has passed.
    void Tick();

private:
    void Update();
    bool enabled_ = true;
    unsigned interval_ = 1000;

public:
    void* NativeHandle = nullptr;
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

class TCustomForm : public TComponent {
public:
    // A form without a description: every setting is the platform's
    // default until the code sets it.
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    // Runs OnCreate; the application calls it once the form is built.
    virtual void AfterConstruction();

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v);
    int Left() const { return left_; }
    int Top() const { return top_; }
    void SetLeft(int v);
    void SetTop(int v);
    // The outer size; the window frame belongs to the desktop here, so it
    // equals the client size.
    int Width() const { return clientWidth_; }
    int Height() const { return clientHeight_; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    unsigned BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(unsigned v);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition v);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle v);
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& f);

    bool Visible() const { return visible_; }
    void Show();
    void Hide();
    // Closing the main form ends the application; another form is hidden.
    void Close();

    // The window's handle for the Windows-style calls (GetWindowRect, ...):
    // on Windows the real window, made when first asked for; elsewhere a
    // token the layer's stand-ins of those calls resolve.
    HWND Handle();
    static TCustomForm* FromHandle(HWND handle);

    TButton* DefaultButton() const;
    const std::vector<TControl*>& Controls() const { return controls_; }

    TNotifyEvent OnCreate;
    void* NativeHandle = nullptr;

private:
    friend class TControl;
    void AddControl(TControl* c);
    void RemoveControl(TControl* c);
    void Changed();

    std::string caption_;
    int left_ = 0, top_ = 0, clientWidth_ = 0, clientHeight_ = 0;
    TFormBorderStyle borderStyle_ = bsSizeable;
    unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TPosition position_ = poDesigned;
    TFormStyle formStyle_ = fsNormal;
    TColor color_ = clBtnFace;
    TFont font_;
    bool visible_ = false;
    std::vector<TControl*> controls_;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Chooses the backend (the platform's windows, or the scripted one a
    // test asked for).
    void Initialize();
    // Creates a form owned by the application; the first becomes MainForm.
    template <typename T>
    void CreateForm(T*& reference)
    {
        T* form = new T(this);
        reference = form;
        if (!mainForm_)
            mainForm_ = form;
        Guard([&] { form->AfterConstruction(); });
    }
    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // The program is asked from outside to end (a signal, the main window
    // closed by the window manager): terminates, and remembers why, so that
    // work under way can stop and the program can say it was cancelled.
    void Interrupt();
    bool Interrupted() const { return interrupted_; }
    void ProcessMessages();
    // Frees every form and component the application owns (at the end of
    // the program, after Run).
    void DestroyComponents();
    // Frees every form and starts afresh, not terminated: for tests that run
    // several programs' worth of forms in one process.
    void Reset();

    // A message box with MB_... buttons, icon and default; returns ID....
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
    // Shows the message of an exception that escaped an event handler,
    // with a full stop appended, in an error box captioned with the title.
    void HandleException(const std::exception& e);
    // Runs an event handler: exceptions go to HandleException.
    template <typename F>
    void Guard(F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            HandleException(e);
        }
    }

    std::string Title;
    TCustomForm* MainForm() const { return mainForm_; }
    Backend& Gui();

private:
    friend class TCustomForm;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool interrupted_ = false;
    std::unique_ptr<Backend> backend_;
};

// The one application object, made on first use.
TApplication* ApplicationInstance();
#define Application (::vcl::ApplicationInstance())

} // namespace vcl
