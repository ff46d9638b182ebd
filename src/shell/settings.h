// The user's settings, one typed getter and setter per key, over the one
// configuration object of the program. Nothing else spells a key.
#pragma once

#include <wx/confbase.h>
#include <wx/filehistory.h>
#include <wx/gdicmn.h>

#include <algorithm>

class Settings {
public:
    explicit Settings(wxConfigBase& config) : config_(config) {}

    bool grid() const { return readBool("/grid"); }
    void grid(bool on) { config_.Write("/grid", on); }
    bool toolbar() const { return readBool("/toolbar"); }
    void toolbar(bool on) { config_.Write("/toolbar", on); }
    bool statusbar() const { return readBool("/statusbar"); }
    void statusbar(bool on) { config_.Write("/statusbar", on); }
    // Whether the searches match marks on letters exactly; off at first.
    bool matchAccents() const { return config_.ReadBool("/matchAccents", false); }
    void matchAccents(bool on) { config_.Write("/matchAccents", on); }
    // Whether text sorts as the user's language sorts it; on at first.
    bool sortLikeDictionary() const { return readBool("/sortLikeDictionary"); }
    void sortLikeDictionary(bool on) { config_.Write("/sortLikeDictionary", on); }
    // Whether Print and Print Preview give the compact phone list rather than
    // a block per contact; off at first.
    bool printPhoneList() const { return config_.ReadBool("/printPhoneList", false); }
    void printPhoneList(bool on) { config_.Write("/printPhoneList", on); }
    // Whether the list shows only what the search box finds; off at first.
    bool filterAsYouType() const { return config_.ReadBool("/filterAsYouType", false); }
    void filterAsYouType(bool on) { config_.Write("/filterAsYouType", on); }

    // Seconds between the automatic syncs of a file open in the window; 15 minutes at first.
    int syncInterval() const { return std::max(1, static_cast<int>(config_.ReadLong("/syncInterval", 15 * 60))); }
    void syncInterval(int seconds) { config_.Write("/syncInterval", seconds); }

    // Width of list column 0 to 8 in pixels; 0 is a hidden column. A missing
    // or unreadable width is 100.
    int columnWidth(int column) const;
    void columnWidth(int column, int width);

    // Where the main window was and how large, when not maximised; an empty
    // rectangle until it was first closed, or when the stored one is unreadable.
    wxRect windowRect() const;
    void windowRect(const wxRect& rect);
    // Whether the main window was maximised; not at first.
    bool windowMaximized() const;
    void windowMaximized(bool on);

    // The recent-file history, kept under "/rfl".
    void loadHistory(wxFileHistory& history) const;
    void saveHistory(wxFileHistory& history);

private:
    bool readBool(const wxString& key) const { return config_.ReadBool(key, true); }

    wxConfigBase& config_;
};
