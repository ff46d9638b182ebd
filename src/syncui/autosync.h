// When the window syncs on its own: soon after a file with an account is
// opened, a few seconds after each save, and at an interval while it stays
// open. The sync itself is the window's; when it cannot run now (a dialog
// is open, an edit is under way, a sync runs) it is tried again shortly,
// and triggers that come meanwhile make one sync, never several.
#pragma once

#include <wx/timer.h>

#include <functional>

class AutoSync {
public:
    // What a turn does: a sync, unless one cannot run now; Busy asks for
    // another try shortly.
    enum class Turn { Done, Busy };
    explicit AutoSync(std::function<Turn()> sync);

    // A file was opened: a sync soon, then one every `intervalSeconds`.
    void opened(int intervalSeconds);
    // The file was saved by the user: a sync in a few seconds.
    void saved();
    // No file to sync (none open, or its account syncs only when told).
    void stop();

    // Whether a turn is waiting, for the tests.
    bool pending() const { return soon_.IsRunning(); }

    static constexpr int openDelayMs = 1000, saveDelayMs = 4000, retryDelayMs = 2000;

private:
    void turn();

    std::function<Turn()> sync_;
    wxTimer soon_, every_;
    bool inTurn_ = false;
};
