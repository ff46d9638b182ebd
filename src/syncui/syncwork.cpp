#include "syncwork.h"

#include "dlgProgress.h"

#include <wx/app.h>
#include <wx/utils.h>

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
    shown_ = true;
}

bool offThreadWorkRunning() { return running; }

void runOffThread(const std::function<void()>& work, WorkerProgress* progress, wxWindow* owner)
{
    std::atomic<bool> finished{false};
    dlgProgress* dialog = nullptr;
    {
        // Repaints, timers and the progress window's Stop go on; clicks and
        // keys on the other windows wait.
        wxWindowDisabler disabler;
        std::thread worker([&] {
            running = true;
            work();
            running = false;
            finished = true;
            wxWakeUpIdle();
        });
        while (!finished) {
            wxTheApp->Yield(true);
            if (progress) {
                if (progress->shown_ && !dialog) {
                    wxString title;
                    {
                        std::lock_guard<std::mutex> guard(progress->lock_);
                        title = progress->title_;
                    }
                    dialog = new dlgProgress(owner ? owner : mainWindow(), title);
                    dialog->Show(true);
                } else if (!progress->shown_ && dialog) {
                    dialog->Destroy();
                    dialog = nullptr;
                }
                if (dialog) {
                    dialog->SetProgress(progress->percent_);
                    if (dialog->checkCancel())
                        progress->stop_ = true;
                }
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
