// A second running copy of the program's clipboard side, for the tests that
// move contacts between two processes:
//   clip_peer paste OUT   pastes what the clipboard offers and saves it to OUT
//   clip_peer copy IN     copies every contact of IN and keeps serving the
//                         clipboard until it is stopped (at most 60 s)
#include "Person.h"
#include "clipboard.h"
#include "contactfile.h"
#include "wxWidgetsApp.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

namespace {

int paste(const char* out)
{
    std::string payload;
    // The other process may still be placing its contacts.
    for (int tries = 0; tries < 200 && takeContactsFromClipboard(payload) != ClipboardRead::Contacts; ++tries) {
        wxTheApp->Yield(true);
        wxMilliSleep(25);
    }
    if (payload.empty()) {
        std::fprintf(stderr, "clip_peer: the clipboard offers no contacts\n");
        return 1;
    }
    pasteContacts(payload);
    return saveContactFile(wxString::FromUTF8(out)).ok ? 0 : 1;
}

int copy(const char* in)
{
    if (!loadContactFile(wxString::FromUTF8(in)).ok)
        return 1;
    std::vector<int> all(static_cast<size_t>(People_size()));
    std::iota(all.begin(), all.end(), 0);
    if (!putContactsOnClipboard(copyContacts(all)))
        return 1;
    std::printf("copied\n");
    std::fflush(stdout);
    // On this desktop the data is served on request: stay until stopped.
    for (int i = 0; i < 60 * 200; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "paste") != 0 && std::strcmp(argv[1], "copy") != 0))
        return 2;
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 2;
    getApp()->initState();
    const int result = std::strcmp(argv[1], "paste") == 0 ? paste(argv[2]) : copy(argv[2]);
    getApp()->releaseState();
    wxEntryCleanup();
    return result;
}
