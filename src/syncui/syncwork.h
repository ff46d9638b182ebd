// Network work away from the event loop: the windows go on repainting and
// serving timers while a worker thread waits for the server, and the work's
// progress shows in the progress window with Stop, as long loops do.
#pragma once

#include "progress.h"

#include <wx/string.h>

#include <atomic>
#include <functional>
#include <mutex>

class wxWindow;

// The worker's side of the progress: the engine calls it on the worker
// thread; the main thread reads it and shows the progress window.
class WorkerProgress : public ProgressView {
public:
    void begin(const wxString& title) override;
    // A count past the end shows as the end: the gauge holds 0 to 100 only.
    void setProgress(int percent) override { percent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
    bool stopRequested() override { return stop_; }
    void end() override;
    void say(const wxString& text) override;

    // Set by the main thread when the user pressed Stop (or Escape, or
    // closed the progress window); the client's request under way ends on it too.
    const std::atomic<bool>* stopFlag() const { return &stop_; }
    void stop() { stop_ = true; }

private:
    friend void runOffThread(const std::function<void()>&, WorkerProgress*, wxWindow*, const wxString&, int, wxWindow*);
    std::mutex lock_;
    wxString title_;
    wxString said_; // what the work says it is doing, shown as the window's title
    std::atomic<bool> begun_{false}, stop_{false};
    std::atomic<int> percent_{0};
};

// Runs `work` on a thread of its own and serves the windows' events until
// it ends. Input to the windows open now is held meanwhile, so that nothing
// changes what the work uses. `progress`, when given, is shown over `owner`
// titled `title` from `showAfterMs` milliseconds into the work (at once for
// 0), or else as soon as the work begins a loop; its Stop, Escape and
// closing it all ask the work to stop. `keepEnabled`, a window of its own
// that holds its other controls still, keeps taking input.
void runOffThread(const std::function<void()>& work, WorkerProgress* progress = nullptr, wxWindow* owner = nullptr,
                  const wxString& title = wxString(), int showAfterMs = 0, wxWindow* keepEnabled = nullptr);

// Whether the worker's work is under way now.
bool offThreadWorkRunning();
