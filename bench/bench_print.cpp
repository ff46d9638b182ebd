// Speed of printing contacts to a PostScript file (laying out and drawing
// every page) against drawing the same text lines, each in its font (labels
// bold, values normal) with one DrawText, on the same kind of file, measured
// in the same run. Needs a display for the
// fonts (make bench runs it under Xvfb).
#include "bench_timing.h"
#include "contacts_gen.h"
#include "printing.h"
#include "wxWidgetsApp.h"

#include <wx/dcps.h>
#include <wx/log.h>

#include <cstdio>
#include <string>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

namespace {

const std::string outputPath = "/tmp/dorvane-bench-print.ps";

wxPrintData fileOutput()
{
    wxPrintData data;
    data.SetFilename(outputPath);
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetPaperId(wxPAPER_A4);
    return data;
}

// The texts of the printed pages with their places, as the floor draws them.
std::vector<PrintPage> textLines(const std::vector<PrintPage>& pages)
{
    std::vector<PrintPage> lines;
    for (const PrintPage& page : pages) {
        lines.emplace_back();
        for (const PrintItem& item : page)
            if (item.kind != PrintItem::Rule)
                lines.back().push_back(item);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    if (!wxEntryStart(argc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::SetLogLevel(wxLOG_Warning); // not the font metric notes of the PostScript output
    DorvaneApp* app = getApp();
    app->initState();

    std::printf("Printing contacts to a PostScript file against drawing the same text lines in their fonts, "
                "one DrawText each\n");
    for (int n : {1000, 10000}) {
        fillStore(n);
        const int runs = n >= 10000 ? 3 : 7;
        std::vector<PrintPage> lines;
        {
            ContactsPrintout printout(allContacts());
            wxPostScriptDC dc(fileOutput());
            printDocument(printout, &dc);
            lines = textLines(printout.pages());
        }
        size_t count = 0;
        for (const PrintPage& page : lines)
            count += page.size();
        const float s = PageGeometry::scale(wxPostScriptDC(fileOutput()).GetPPI().x, wxGetDisplayPPI().x);
        // Draws the lines; `fonts` false: every line in the value font.
        auto drawLines = [&](bool fonts) {
            wxPostScriptDC dc(fileOutput());
            dc.StartDoc("Dorvane");
            for (const PrintPage& page : lines) {
                dc.StartPage();
                dc.SetUserScale(s, s);
                const wxFont* font = nullptr;
                for (const PrintItem& item : page) {
                    const wxFont* wanted = fonts && item.kind == PrintItem::Label ? &app->labelFont : &app->valueFont;
                    if (wanted != font)
                        dc.SetFont(*(font = wanted));
                    dc.DrawText(item.text, item.x, item.y);
                }
                dc.EndPage();
            }
            dc.EndDoc();
        };
        Runs ours, floor, oneFont;
        for (int r = 0; r < runs; ++r) {
            floor.add(timeOnce([&] { drawLines(true); }));
            oneFont.add(timeOnce([&] { drawLines(false); }));
            ours.add(timeOnce([&] {
                wxPostScriptDC dc(fileOutput());
                PrintAll(&dc);
            }));
        }
        char what[64];
        std::snprintf(what, sizeof what, "  PrintAll (%zu pages, %zu lines)", lines.size(), count);
        report(what, n, ours, floor, n == 10000 ? 2.0 : 0);
        // For comparison only: the toolkit's PostScript output looks up font
        // metrics again at every change of font, which a single font avoids.
        report("    against the lines in one font", n, ours, oneFont, 0);
    }
    std::remove(outputPath.c_str());
    app->releaseState();
    wxEntryCleanup();
    return 0;
}
