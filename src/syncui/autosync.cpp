#include "autosync.h"

AutoSync::AutoSync(std::function<Turn()> sync) : sync_(std::move(sync))
{
    soon_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { turn(); });
    every_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { turn(); });
}

void AutoSync::opened(int intervalSeconds)
{
    soon_.StartOnce(openDelayMs);
    every_.Start(intervalSeconds * 1000);
}

void AutoSync::saved()
{
    // Several saves in a row make one sync, after the last.
    if (every_.IsRunning())
        soon_.StartOnce(saveDelayMs);
}

void AutoSync::stop()
{
    soon_.Stop();
    every_.Stop();
}

void AutoSync::turn()
{
    // A sync serves events while it waits for the server; a timer that
    // fires meanwhile must not start another inside it.
    if (inTurn_)
        return;
    inTurn_ = true;
    soon_.Stop();
    const Turn t = sync_();
    inTurn_ = false;
    if (t == Turn::Busy && every_.IsRunning())
        soon_.StartOnce(retryDelayMs);
}
