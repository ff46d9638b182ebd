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

    // Width of a list column in pixels; 0 is a hidden column. A missing or
    // unreadable width is 100, or 0 for a column hidden at first.
    int columnWidth(int column) const { return columnWidthOr(column, 100); }
    int hiddenColumnWidth(int column) const { return columnWidthOr(column, 0); }
    void columnWidth(int column, int width);

    // Where the main window was and how large, when not maximised; an empty
    // rectangle until it was first closed, or when the stored one is unreadable.
    wxRect windowRect() const;
    void windowRect(const wxRect& rect);
    // Whether the main window was maximised; not at first.
    bool windowMaximized() const;
    void windowMaximized(bool on);
    // The day (as 2026-12-19) the status bar last told of that day's
    // birthdays, so that it tells once a day; empty before it first did.
    wxString birthdaysToldOn() const { return config_.Read("/birthdaysToldOn", wxString()); }
    void birthdaysToldOn(const wxString& day) { config_.Write("/birthdaysToldOn", day); }

    // The contact pane: whether it is shown (at first it is), whether below
    // the list rather than beside it (not at first), and its width or height
    // in pixels (260 at first).
    bool contactPane() const { return readBool("/contactPane"); }
    void contactPane(bool on) { config_.Write("/contactPane", on); }
    bool paneBelow() const { return config_.ReadBool("/paneBelow", false); }
    void paneBelow(bool on) { config_.Write("/paneBelow", on); }
    int paneSize() const
    {
        const long size = config_.ReadLong("/paneSize", 260);
        return size > 0 && size < 10000 ? static_cast<int>(size) : 260;
    }
    void paneSize(int pixels) { config_.Write("/paneSize", pixels); }

    // The recent-file history, kept under "/rfl".
    void loadHistory(wxFileHistory& history) const;
    void saveHistory(wxFileHistory& history);

private:
    int columnWidthOr(int column, int missing) const;
    bool readBool(const wxString& key) const { return config_.ReadBool(key, true); }

    wxConfigBase& config_;
};
