// Controls, forms and timers: settings kept here, shown by the backend.
#include "live_forms.h"
#include "vcl/backend.h"
#include "vcl/forms.h"

#include <algorithm>
#include <set>
#include <vector>

namespace vcl {

std::set<TCustomForm*>& LiveForms()
{
    static std::set<TCustomForm*> forms;
    return forms;
}

namespace {

Backend* Gui()
{
    return &Application->Gui();
}

} // namespace

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    // A form given as owner also becomes the parent; with another owner the control has no parent
    // until SetParent. The backend hears of the control here, before the constructor of a derived
    // class has run.
    if (auto* form = dynamic_cast<TCustomForm*>(owner))
        SetParent(form);
}

TControl::~TControl()
{
    if (parent_)
        parent_->RemoveControl(this);
    // A control that had a parent was already reported by RemoveControl, so a backend must accept
    // this second report.
    Gui()->ControlDestroyed(*this);
}

void TControl::SetParent(TCustomForm* form)
{
    if (parent_ == form)
        return;
    // Leaving the old form makes the backend drop the control; Changed below then announces it
    // anew under the new form. With a null form it stays unannounced.
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = form;
    if (parent_)
        parent_->AddControl(this);
    Changed();
}

void TControl::Changed()
{
    // Without a parent there is nowhere to show the control, so its settings are only stored.
    if (parent_)
        Gui()->ControlChanged(*this);
}

void TControl::SetLeft(int v)
{
    left_ = v;
    Changed();
}
void TControl::SetTop(int v)
{
    top_ = v;
    Changed();
}
void TControl::SetWidth(int v)
{
    width_ = v;
    Changed();
}
void TControl::SetHeight(int v)
{
    height_ = v;
    Changed();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed();
}

void TControl::SetCaption(const std::string& text)
{
    caption_ = text;
    // Sized before Changed, so the backend is told once, with text and size already in step.
    SizeToText();
    Changed();
}

void TControl::SetFont(const TFont& font)
{
    font_ = font;
    // A font of its own detaches the control from the form's font until SetParentFont(true).
    parentFont_ = false;
    SizeToText();
    Changed();
}

void TControl::SetParentFont(bool v)
{
    parentFont_ = v;
    SizeToText();
    Changed();
}

void TControl::SetVisible(bool v)
{
    visible_ = v;
    Changed();
}

TFont TControl::EffectiveFont() const
{
    // Without a parent the control's own font is used, even when the parent's is asked for.
    return parentFont_ && parent_ ? parent_->Font() : font_;
}

TLabel::TLabel(TComponent* owner) : TControl(owner)
{
}

void TLabel::SetAutoSize(bool v)
{
    autoSize_ = v;
    SizeToText();
    Changed();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition v)
{
    ellipsis_ = v;
    Changed();
}

std::string TLabel::ShownText() const
{
    if (autoSize_ || ellipsis_ != epPathEllipsis)
        return caption_;
    int w = 0, h = 0;
    Gui()->MeasureText(*this, caption_, w, h);
    if (w <= width_ || caption_.empty())
        return caption_;
    // Three dots: every font has them, in every code page.  The cuts fall
    // between UTF-8 characters; the longest text that fits is found by
    // halving the number of characters kept.
    static const std::string kDots = "...";
    // In UTF-8, bytes of the form 10xxxxxx continue a character; all others begin one.
    std::vector<size_t> starts; // where each character begins
    for (size_t i = 0; i < caption_.size(); ++i)
        if ((static_cast<unsigned char>(caption_[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const size_t count = starts.size();
    auto shortened = [&](size_t keep) {
        // The head gets the odd character: keeping 5 of "abcdefgh" takes 3 from the front and 2
        // from the end, giving "abc...gh".
        const size_t head = (keep + 1) / 2, tail = keep - head;
        return caption_.substr(0, head < count ? starts[head] : caption_.size()) + kDots +
               caption_.substr(tail > 0 ? starts[count - tail] : caption_.size());
    };
    // The upper bound is one less than the full count, because the whole caption has just proved
    // too wide.
    size_t lo = 0, hi = count - 1; // lo always fits (the dots alone are the least shown)
    while (lo < hi) {
        // Rounded up so that the search always advances: with lo 3 and hi 4, rounding down would
        // give 3 again and never end.
        const size_t mid = (lo + hi + 1) / 2;
        Gui()->MeasureText(*this, shortened(mid), w, h);
        if (w <= width_)
            lo = mid;
        else
            hi = mid - 1;
    }
    return shortened(lo);
}

void TLabel::SizeToText()
{
    if (!autoSize_)
        return;
    int w = 0, h = 0;
    Gui()->MeasureText(*this, caption_, w, h);
    // Writes the fields directly, since the setters would report each one; the callers follow with
    // a single Changed.
    width_ = w;
    height_ = h;
}

TButton::TButton(TComponent* owner) : TControl(owner)
{
    width_ = 75;
    height_ = 25;
}

void TButton::SetDefault(bool v)
{
    default_ = v;
    Changed();
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

TProgressBar::TProgressBar(TComponent* owner) : TControl(owner)
{
    width_ = 150;
    height_ = 16;
}

void TProgressBar::SetMin(int v)
{
    // Minimum, maximum and position are stored unchecked, so they can be set in any order;
    // Fraction sorts them out when read.
    min_ = v;
    Changed();
}
void TProgressBar::SetMax(int v)
{
    max_ = v;
    Changed();
}
void TProgressBar::SetPosition(int v)
{
    position_ = v;
    Changed();
}

double TProgressBar::Fraction() const
{
    // An empty or reversed range counts as no progress, which also keeps the division below from a
    // zero divisor.
    if (max_ <= min_)
        return 0.0;
    const int clamped = std::min(std::max(position_, min_), max_);
    // From 10 to 30, position 15 gives 0.25 and position 50 is clamped to give 1. The differences
    // are taken in 64 bits, as a range across most of int would overflow.
    return double(int64_t(clamped) - min_) / double(int64_t(max_) - min_);
}

// ---- TTimer ----

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    Update();
}

TTimer::~TTimer()
{
    Gui()->TimerDestroyed(*this);
}

void TTimer::SetEnabled(bool v)
{
    // Setting the same value again doesn't reach the backend, so a running countdown isn't
    // restarted. SetInterval does likewise.
    if (enabled_ == v)
        return;
    enabled_ = v;
    Update();
}

void TTimer::SetInterval(unsigned ms)
{
    if (interval_ == ms)
        return;
    interval_ = ms;
    Update();
}

void TTimer::Update()
{
    Gui()->TimerChanged(*this);
}

void TTimer::Tick()
{
    // Tested again at the tick, so one that arrives after the timer was disabled does nothing.
    if (enabled_ && OnTimer)
        Application->Guard([&] { OnTimer(this); });
}

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* owner) : TComponent(owner)
{
    LiveForms().insert(this);
}

// The controls are detached here, while the form is still whole; the owned ones are deleted later
// by the TComponent destructor, when a call back to RemoveControl would reach a form already gone.
// The loop needs a copy, because SetParent(nullptr) shortens the list.
TCustomForm::~TCustomForm()
{
    // Controls are owned components; those owned elsewhere just leave.
    for (TControl* c : std::vector<TControl*>(controls_))
        c->SetParent(nullptr);
    LiveForms().erase(this);
    // Cleared so that the application keeps no pointer to a dead form.
    if (Application->MainForm() == this)
        Application->mainForm_ = nullptr;
    Gui()->FormDestroyed(*this);
}

void TCustomForm::AfterConstruction()
{
    // Kept out of the constructor so that OnCreate can find a fully built form; whoever creates
    // the form calls this afterwards.
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::Changed()
{
    Gui()->FormChanged(*this);
}

void TCustomForm::SetCaption(const std::string& v)
{
    caption_ = v;
    Changed();
}
void TCustomForm::SetLeft(int v)
{
    left_ = v;
    Changed();
}
void TCustomForm::SetTop(int v)
{
    top_ = v;
    Changed();
}
void TCustomForm::SetClientWidth(int v)
{
    clientWidth_ = v;
    Changed();
}
void TCustomForm::SetClientHeight(int v)
{
    clientHeight_ = v;
    Changed();
}
void TCustomForm::SetBorderStyle(TFormBorderStyle v)
{
    borderStyle_ = v;
    Changed();
}
void TCustomForm::SetBorderIcons(unsigned v)
{
    borderIcons_ = v;
    Changed();
}
void TCustomForm::SetPosition(TPosition v)
{
    position_ = v;
    Changed();
}
void TCustomForm::SetFormStyle(TFormStyle v)
{
    formStyle_ = v;
    Changed();
}

void TCustomForm::SetFont(const TFont& f)
{
    font_ = f;
    Changed();
    // Controls that follow the form's font look different now although none of their own settings
    // changed, so each is reported.
    for (TControl* c : controls_)
        if (c->ParentFont())
            Gui()->ControlChanged(*c);
}

void TCustomForm::Show()
{
    visible_ = true;
    // Settings go to the backend before the order to show, so the form appears with its current
    // ones.
    Gui()->FormChanged(*this);
    Gui()->FormShown(*this, true);
}

void TCustomForm::Hide()
{
    visible_ = false;
    Gui()->FormShown(*this, false);
}

void TCustomForm::Close()
{
    // Closing the main form ends the program; another form is only hidden, keeps its state and can
    // be shown again.
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

TButton* TCustomForm::DefaultButton() const
{
    // If several buttons are marked as default, the one added to the form first wins.
    for (TControl* c : controls_)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Default())
            return b;
    return nullptr;
}

void TCustomForm::AddControl(TControl* c)
{
    // Only the list changes here. The control's own parent pointer is kept by SetParent, which is
    // the way to move a control.
    controls_.push_back(c);
}

void TCustomForm::RemoveControl(TControl* c)
{
    // Harmless for a control not in the list; the order of the others stays, on which
    // DefaultButton depends.
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    Gui()->ControlDestroyed(*c);
}

} // namespace vcl
