/*
 * Reads and writes the settings kept in groups of the configuration: column widths, recent files
 * and the main window's place. Each method first makes an AtPath, so that its short keys resolve
 * inside the group. Widths and window rectangles are checked when read, not when written.
 */
#include "settings.h"

namespace {

const char columnPath[] = "/ColSize";
const char historyPath[] = "/rfl";
const char windowPath[] = "/Window";

// Moves the configuration's current path for one scope and puts it back to the root.
class AtPath {
public:
    AtPath(wxConfigBase& config, const wxString& path) : config_(config) { config_.SetPath(path); }
    // Goes to the root, not to the earlier path, so these scopes must not be nested: the outer
    // one's later keys would land in the root.
    ~AtPath() { config_.SetPath("/"); }
    AtPath(const AtPath&) = delete;
    AtPath& operator=(const AtPath&) = delete;

private:
    wxConfigBase& config_;
};

wxString columnKey(int column) { return wxString::Format("col%d", column); }

} // namespace

int Settings::columnWidthOr(int column, int missing) const
{
    AtPath at(config_, columnPath);
    long width = missing;
    wxString text;
    // Read as text to tell a damaged value from a number. "abc" or "10001" gives `missing`, while
    // "0" stays 0; an absent key leaves `width` as it was set above.
    if (config_.Read(columnKey(column), &text) && (!text.ToLong(&width) || width < 0 || width > 10000))
        width = missing;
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

wxRect Settings::windowRect() const
{
    AtPath at(config_, windowPath);
    long x = 0, y = 0, width = 0, height = 0;
    if (!config_.Read("x", &x) || !config_.Read("y", &y) || !config_.Read("width", &width) ||
        !config_.Read("height", &height))
        return wxRect();
    // A size no screen has is a damaged setting, not a window to open.
    const long limit = 100000;
    // Tested as long, before the casts to int below. Negative positions pass, since a screen can
    // lie left of or above the main one.
    if (width <= 0 || height <= 0 || width > limit || height > limit || x < -limit || x > limit || y < -limit ||
        y > limit)
        return wxRect();
    return wxRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
}

void Settings::windowRect(const wxRect& rect)
{
    AtPath at(config_, windowPath);
    config_.Write("x", rect.x);
    config_.Write("y", rect.y);
    config_.Write("width", rect.width);
    config_.Write("height", rect.height);
}

bool Settings::windowMaximized() const
{
    AtPath at(config_, windowPath);
    return config_.ReadBool("maximized", false);
}

void Settings::windowMaximized(bool on)
{
    AtPath at(config_, windowPath);
    config_.Write("maximized", on);
}
