// Progress of the program's long loops. A loop over more items than its
// threshold shows progress and can be stopped by the user between items;
// shorter loops show nothing and never yield to the event loop.
#pragma once

#include <wx/string.h>

#include <chrono>

// What shows the progress; the application supplies a dialog.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void begin(const wxString& title) = 0;
    virtual void setProgress(int percent) = 0;
    virtual bool stopRequested() = 0;
    virtual void end() = 0;
    // What the loop is doing now ("Sending 152 of 1,500 contacts..."), for
    // a view that can show it.
    virtual void say(const wxString& text) { (void)text; }
};

// One loop's progress, from its start to its end (RAII).
class ProgressLoop {
public:
    // Shows `view` only when `count` exceeds `threshold`.
    ProgressLoop(ProgressView* view, const wxString& title, long long count, long long threshold)
        : view_(view && count > threshold ? view : nullptr), count_(count)
    {
        if (view_)
            view_->begin(title);
    }
    ~ProgressLoop()
    {
        if (view_)
            view_->end();
    }
    ProgressLoop(const ProgressLoop&) = delete;
    ProgressLoop& operator=(const ProgressLoop&) = delete;

    // Call after item `i` (counted from 0) is done; true when the user asked
    // to stop. The view is updated (which lets the event loop run) when the
    // percentage changes and at least every 50 ms in between, not for every
    // item: on a list of 100,000 contacts that would cost more than the work.
    bool done(long long i)
    {
        if (!view_)
            return false;
        const int percent = static_cast<int>(100 * i / count_);
        const auto now = std::chrono::steady_clock::now();
        if (percent != shownPercent_ || now - shownAt_ >= std::chrono::milliseconds(50)) {
            view_->setProgress(percent);
            shownPercent_ = percent;
            shownAt_ = now;
        }
        return view_->stopRequested();
    }
    bool shown() const { return view_ != nullptr; }
    void say(const wxString& text)
    {
        if (view_)
            view_->say(text);
    }

private:
    ProgressView* view_;
    long long count_;
    int shownPercent_ = -1;
    std::chrono::steady_clock::time_point shownAt_;
};
