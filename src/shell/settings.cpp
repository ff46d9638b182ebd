#include "settings.h"

namespace {

const char columnPath[] = "/ColSize";
const char historyPath[] = "/rfl";

// Moves the configuration's current path for one scope and puts it back to the root.
class AtPath {
public:
    AtPath(wxConfigBase& config, const wxString& path) : config_(config) { config_.SetPath(path); }
    ~AtPath() { config_.SetPath("/"); }
    AtPath(const AtPath&) = delete;
    AtPath& operator=(const AtPath&) = delete;

private:
    wxConfigBase& config_;
};

wxString columnKey(int column) { return wxString::Format("col%d", column); }

} // namespace

int Settings::columnWidth(int column) const
{
    AtPath at(config_, columnPath);
    long width = 100;
    wxString text;
    if (config_.Read(columnKey(column), &text) && (!text.ToLong(&width) || width < 0 || width > 10000))
        width = 100;
    return static_cast<int>(width);
}

void Settings::columnWidth(int column, int width)
{
    AtPath at(config_, columnPath);
    config_.Write(columnKey(column), width);
}

void Settings::loadHistory(wxFileHistory& history) const
{
    AtPath at(config_, historyPath);
    history.Load(config_);
}

void Settings::saveHistory(wxFileHistory& history)
{
    AtPath at(config_, historyPath);
    history.Save(config_);
}
