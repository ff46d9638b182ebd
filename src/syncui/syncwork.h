// Network work away from the event loop: the windows go on repainting and
// serving timers while a worker thread waits for the server, and the work's
// progress shows in the progress window with Stop, as long loops do.
#pragma once

#include "progress.h"

#include <atomic>
#include <functional>
#include <mutex>

class wxWindow;

// The worker's side of the progress: the engine calls it on the worker
// thread; the main thread reads it and shows the progress window.
class WorkerProgress : public ProgressView {
public:
    void begin(const wxString& title) override;
    void setProgress(int percent) override { percent_ = percent; }
    bool stopRequested() override { return stop_; }
    void end() override { shown_ = false; }

    // Set by the main thread when the user pressed Stop; the client's
    // request under way ends on it too.
    const std::atomic<bool>* stopFlag() const { return &stop_; }

private:
    friend void runOffThread(const std::function<void()>&, WorkerProgress*, wxWindow*);
    std::mutex lock_;
    wxString title_;
    std::atomic<bool> shown_{false}, stop_{false};
    std::atomic<int> percent_{0};
};

// Runs `work` on a thread of its own and serves the windows' events until
// it ends; `progress`, when given, is shown over `owner` while the work
// asks for it. Input to the windows open now is held meanwhile, so that
// nothing changes what the work uses.
void runOffThread(const std::function<void()>& work, WorkerProgress* progress = nullptr, wxWindow* owner = nullptr);

// Whether the worker's work is under way now.
bool offThreadWorkRunning();
