// The scripted backend: no display, answers from a queue, a clock that
// moves only when asked.  A library of its own (vcl_scripted) that only
// tests link: Use() puts it in place of the platform's windows.
#include "vcl/backend.h"
#include "vcl/scripted.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <map>
#include <stdexcept>

namespace vcl {

namespace {

// One queued reply. `text` decides which kind of box may take it: MessageBox takes an entry only
// when it is false, InputQuery only when it is true. An entry of the wrong kind at the front stays
// queued, and the box falls back on its default or on cancel.
struct Answer {
    bool text = false;
    int id = IDOK;
    std::string entered;
    std::function<void()> whileShown;
};

// Shared by the backend object and the free functions of `scripted`. It lives outside the backend,
// so a test can queue answers and post actions before the application has made its backend.
struct State {
    std::deque<Answer> answers;
    std::vector<scripted::ShownBox> boxes;
    std::vector<std::pair<int, std::function<void()>>> posted; // countdown, action
    // Holds only enabled timers with an interval above zero. AdvanceTime relies on that: an
    // interval of 0 would fall due at the same moment again and again.
    std::map<TTimer*, uint64_t> due;                           // timer -> due time
    std::map<const TCustomForm*, bool> visible;
    uint64_t now = 0;
    int defaultAnswer = 0;
    unsigned processCount = 0;
};

// Set by the signal handler; turned into Interrupt on the next turn of the
// loop (nothing else is safe inside a handler).
volatile std::sig_atomic_t g_signalled = 0;

void OnInterruptSignal(int)
{
    g_signalled = 1;
}

void CatchInterruptSignals()
{
#ifdef _WIN32
    // The C run time's signals: Windows has no others.
    for (int sig : {SIGINT, SIGTERM})
        std::signal(sig, OnInterruptSignal);
#else
    struct sigaction sa {};
    // The zeroed flags leave out SA_RESTART, so a signal can also make a blocking system call
    // return early with EINTR.
    sa.sa_handler = OnInterruptSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
#endif
}

State& S()
{
    static State state;
    return state;
}

bool HasButton(unsigned flags, int id)
{
    const std::vector<int> buttons = MessageBoxButtons(flags);
    return std::find(buttons.begin(), buttons.end(), id) != buttons.end();
}

class ScriptedBackend : public Backend {
public:
    void FormChanged(TCustomForm&) override {}
    void FormShown(TCustomForm& form, bool visible) override
    {
        S().visible[&form] = visible;
        // Centred forms land in the middle of the work area, as on a screen.
        if (visible && (form.Position() == poScreenCenter || form.Position() == poDesktopCenter)) {
            // In the 1280 by 1024 work area, a form of 400 by 300 gets left 440 and top 362.
            const RECT work = WorkArea();
            form.SetLeft(work.left + (work.right - work.left - form.Width()) / 2);
            form.SetTop(work.top + (work.bottom - work.top - form.Height()) / 2);
        }
    }
    void FormDestroyed(TCustomForm& form) override { S().visible.erase(&form); }
    void ControlChanged(TControl&) override {}
    void ControlDestroyed(TControl&) override {}

    void TimerChanged(TTimer& timer) override
    {
        // Each change starts a full interval from the present time: with the clock at 1200,
        // setting an interval of 100 makes the timer due at 1300, whatever was left of the old
        // one.
        if (timer.Enabled() && timer.Interval() > 0)
            S().due[&timer] = S().now + timer.Interval();
        else
            S().due.erase(&timer);
    }
    // The map holds bare pointers, so a timer must leave it before it goes, or AdvanceTime would
    // tick a dead object.
    void TimerDestroyed(TTimer& timer) override { S().due.erase(&timer); }

    void MeasureText(const TControl& control, const std::string& text, int& width, int& height) override
    {
        // A fixed-pitch estimate: enough for layout checks without fonts.
        const int h = control.EffectiveFont().Height;
        // A height of -12 and one of 16 both give px 12, so five bytes of text measure 35 by 15.
        // The width counts bytes, so a two-byte UTF-8 character is as wide as two letters.
        const int px = h < 0 ? -h : (h * 3 / 4);
        width = int(text.size()) * (px / 2 + 1);
        height = px + 3;
    }

    void RunLoop(TApplication& app) override
    {
        // Time jumps to the next due timer; with none left, the loop would
        // wait forever, which a test must not: it ends instead.
        while (!app.Terminated()) {
            // Messages go first, since a posted action may terminate the application or start the
            // timer that keeps the loop going. Posted actions still counting down do not keep it
            // alive.
            ProcessMessages();
            if (app.Terminated() || S().due.empty())
                break;
            uint64_t next = UINT64_MAX;
            for (auto& [timer, when] : S().due)
                next = std::min(next, when);
            scripted::AdvanceTime(unsigned(next - S().now));
        }
    }

    void CatchInterrupts(TApplication& app) override
    {
        // Set before the handlers go in, so that a caught signal has an application to go to.
        app_ = &app;
        CatchInterruptSignals();
    }

    void ProcessMessages() override
    {
        ++S().processCount;
        if (g_signalled && app_) {
            g_signalled = 0;
            app_->Interrupt();
        }
        auto& posted = S().posted;
        // All countdowns drop before anything runs, so an action posted by a running action with
        // `after` 1 waits for the next call. Actions run in posting order: one posted with 1
        // behind one posted with 3 waits for the third call, and then both run.
        for (auto& p : posted)
            --p.first;
        while (!posted.empty() && posted.front().first <= 0) {
            // The action leaves the list before it runs. It may post others, which can move the
            // vector's storage, or call ProcessMessages itself, which must not start it a second
            // time.
            auto action = std::move(posted.front().second);
            posted.erase(posted.begin());
            Application->Guard(action);
        }
    }

    void Wake() override {}

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        scripted::ShownBox box;
        box.caption = caption;
        box.text = text;
        box.buttons = flags & MB_TYPEMASK;
        box.icon = flags & MB_ICONMASK;
        box.defaultButton = MessageBoxDefault(flags);
        box.answer = box.defaultButton;
        // The preset answer counts only if the box has that button. A queued answer, below,
        // overrides it and is not checked against the buttons.
        if (S().defaultAnswer && HasButton(flags, S().defaultAnswer))
            box.answer = S().defaultAnswer;
        auto& answers = S().answers;
        if (!answers.empty() && !answers.front().text) {
            // Taken off the queue before `whileShown` runs, so a box opened from there gets the
            // next answer. That inner box is also recorded first, because this one joins the list
            // only after its answer.
            Answer a = std::move(answers.front());
            answers.pop_front();
            box.answer = a.id;
            if (a.whileShown)
                a.whileShown();
        }
        S().boxes.push_back(box);
        return box.answer;
    }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, TInputEcho echo) override
    {
        scripted::ShownBox box;
        box.input = true;
        box.echo = echo;
        box.caption = caption;
        box.text = prompt;
        box.answer = IDCANCEL;
        auto& answers = S().answers;
        if (!answers.empty() && answers.front().text) {
            box.answer = answers.front().id;
            // A cancelled box leaves the caller's value as it was.
            if (box.answer == IDOK)
                value = answers.front().entered;
            answers.pop_front();
        }
        box.entered = box.answer == IDOK ? value : std::string();
        S().boxes.push_back(box);
        return box.answer == IDOK;
    }

    RECT WindowRect(TCustomForm& form) override
    {
        return {form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
    }
    RECT WorkArea() override { return {0, 0, 1280, 1024}; }
    void MoveWindow(TCustomForm&, int, int) override {}

private:
    TApplication* app_ = nullptr;
};

std::unique_ptr<Backend> MakeScriptedBackend()
{
    return std::make_unique<ScriptedBackend>();
}

} // namespace

namespace scripted {

void Use()
{
    SetBackendMaker(MakeScriptedBackend);
}

void AnswerButton(int id, std::function<void()> whileShown)
{
    S().answers.push_back({false, id, {}, std::move(whileShown)});
}
void AnswerText(const std::string& text)
{
    S().answers.push_back({true, IDOK, text, {}});
}
void AnswerCancel()
{
    S().answers.push_back({true, IDCANCEL, {}, {}});
}
const std::vector<ShownBox>& Boxes()
{
    return S().boxes;
}
void ClearBoxes()
{
    S().boxes.clear();
}
void ClearAnswers()
{
    S().answers.clear();
}
void SetDefaultAnswer(int id)
{
    S().defaultAnswer = id;
}

void PostAction(std::function<void()> action, int after)
{
    S().posted.emplace_back(after, std::move(action));
}

void AdvanceTime(unsigned ms)
{
    const uint64_t end = S().now + ms;
    for (;;) {
        TTimer* next = nullptr;
        // One past the end, so that a timer due exactly at `end` still fires. With timers of 100
        // and 250 ms started at 0, AdvanceTime(300) ticks at 100, 200, 250 and 300.
        uint64_t when = end + 1;
        for (auto& [timer, due] : S().due)
            if (due <= end && due < when)
                next = timer, when = due;
        if (!next)
            break;
        // The clock stands at the due time during the tick, so a timer the handler starts counts
        // from that moment and not from `end`.
        S().now = when;
        // The next due time is stored before the tick. A handler that disables or deletes the
        // timer then erases the entry for good; storing it afterwards would bring it back.
        S().due[next] = when + next->Interval();
        next->Tick();
    }
    S().now = end;
}

unsigned ProcessMessagesCount()
{
    return S().processCount;
}

bool FormVisible(const TCustomForm& form)
{
    // A lookup with find, so asking about a form never shown adds no entry and gives false.
    auto it = S().visible.find(&form);
    return it != S().visible.end() && it->second;
}

} // namespace scripted
} // namespace vcl
