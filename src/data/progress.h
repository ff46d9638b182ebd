// Progress of the program's long loops. A loop over more items than its
// threshold may show progress and can then be stopped by the user between
// items; shorter loops show nothing and never yield to the event loop. A
// view may also ask to be shown only once the loop has run for a while, so
// that quick work, whatever its count, shows and yields nothing either.
#pragma once

#include <wx/string.h>

#include <algorithm>
#include <chrono>

// What shows the progress; the application supplies a dialog.
class ProgressView {
public:
    using Clock = std::chrono::steady_clock;
    // How long a loop runs before the view is shown, and the least time
    // between two updates of a shown view (0: at every percent).
    struct Pace {
        std::chrono::milliseconds showAfter{0};
        std::chrono::milliseconds updateEvery{0};
    };

    virtual ~ProgressView() = default;
    virtual void begin(const wxString& title) = 0;
    virtual void setProgress(int percent) = 0;
    virtual bool stopRequested() = 0;
    virtual void end() = 0;

    virtual Pace pace() const { return {}; }
    // The time the loop goes by; a test's view may keep its own.
    virtual Clock::time_point now() const { return Clock::now(); }
    // What the loop is doing now ("Sending 152 of 1,500 contacts..."), for
    // a view that can show it.
    virtual void say(const wxString& text) { (void)text; }
};

// One loop's progress, from its start to its end (RAII).
class ProgressLoop {
public:
    // Watches the loop only when `count` exceeds `threshold`.
    ProgressLoop(ProgressView* view, const wxString& title, long long count, long long threshold)
        : view_(view && count > threshold ? view : nullptr), count_(count)
    {
        if (!view_)
            return;
        pace_ = view_->pace();
        startedAt_ = view_->now();
        if (pace_.showAfter.count() <= 0)
            show(title, startedAt_);
        else
            title_ = title;
    }
    ~ProgressLoop()
    {
        if (shown_)
            view_->end();
    }
    ProgressLoop(const ProgressLoop&) = delete;
    ProgressLoop& operator=(const ProgressLoop&) = delete;

    // Call after item `i` (counted from 0) is done; true when the user asked
    // to stop. The clock is read only every few items and where the
    // percentage changes, and the view is updated (which lets the event loop
    // run) at most as often as its pace allows and at least every 50 ms
    // while shown: on 100,000 contacts anything more costs more than the work.
    bool done(long long i)
    {
        if (!view_)
            return false;
        if (i >= nextLook_)
            look(i);
        return shown_ && view_->stopRequested();
    }
    bool shown() const { return shown_; }
    void say(const wxString& text)
    {
        if (view_ && shown_)
            view_->say(text);
    }

private:
    static constexpr long long lookEvery = 8;

    void show(const wxString& title, ProgressView::Clock::time_point now)
    {
        shown_ = true;
        view_->begin(title);
        shownAt_ = now;
    }

    void look(long long i)
    {
        const int percent = static_cast<int>(100 * i / count_);
        // The first item of the next percent, or a few items on.
        const long long nextPercent = ((percent + 1) * count_ + 99) / 100;
        nextLook_ = std::min(i + lookEvery, std::max(nextPercent, i + 1));
        const auto now = view_->now();
        if (!shown_) {
            if (now - startedAt_ < pace_.showAfter)
                return;
            show(title_, now);
        } else {
            const auto since = now - shownAt_;
            if (since < std::chrono::milliseconds(50) && (percent == shownPercent_ || since < pace_.updateEvery))
                return;
        }
        view_->setProgress(percent);
        shownPercent_ = percent;
        shownAt_ = now;
    }

    ProgressView* view_;
    long long count_;
    ProgressView::Pace pace_;
    wxString title_;
    bool shown_ = false;
    long long nextLook_ = 0;
    int shownPercent_ = -1;
    ProgressView::Clock::time_point startedAt_, shownAt_;
};
