#include "syncwork.h"

#include "dlgProgress.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

namespace {
std::atomic<bool> running{false};
}

void WorkerProgress::begin(const wxString& title)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        title_ = title;
        title_.Shrink(); // its own copy: the main thread reads it
    }
    percent_ = 0;
    begun_ = true;
}

void WorkerProgress::say(const wxString& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    said_ = text;
    said_.Shrink(); // its own copy: the main thread reads it
}

// The window stays until the work ends: a sync goes on talking to the
// server after a loop, and Stop must stay within reach.
void WorkerProgress::end() { percent_ = 100; }

bool offThreadWorkRunning() { return running; }

void runOffThread(const std::function<void()>& work, WorkerProgress* progress, wxWindow* owner, const wxString& title,
                  int showAfterMs, wxWindow* keepEnabled)
{
    std::atomic<bool> finished{false};
    dlgProgress* dialog = nullptr;
    const auto started = std::chrono::steady_clock::now();
    {
        // Repaints, timers and the progress window's Stop go on; clicks and
        // keys on the other windows wait.
        wxWindowDisabler disabler(keepEnabled);
        std::thread worker([&] {
            running = true;
            work();
            running = false;
            finished = true;
            wxWakeUpIdle();
        });
        while (!finished) {
            wxTheApp->Yield(true);
            if (progress && !dialog &&
                (progress->begun_ ||
                 std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(showAfterMs))) {
                dialog = new dlgProgress(owner ? owner : mainWindow(), title);
                // Escape and closing the window mean Stop here: the work
                // ends at once and keeps what was done.
                dialog->SetEscapeId(wxID_CANCEL);
                dialog->Bind(wxEVT_CLOSE_WINDOW, [progress](wxCloseEvent& event) {
                    progress->stop();
                    if (event.CanVeto())
                        event.Veto();
                });
                dialog->Show(true);
            }
            if (dialog) {
                wxString said;
                {
                    std::lock_guard<std::mutex> guard(progress->lock_);
                    said = progress->said_.c_str(); // a copy of its own, not a shared buffer
                }
                if (!said.empty() && said != dialog->GetTitle())
                    dialog->SetTitle(said);
                dialog->SetProgress(progress->percent_);
                if (dialog->checkCancel())
                    progress->stop();
            }
            if (!finished)
                wxMilliSleep(10);
        }
        worker.join();
        // Before the windows are given back their input: the progress
        // window gives its owner the state it found, which is disabled.
        if (dialog)
            dialog->Destroy();
    }
}
