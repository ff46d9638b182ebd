/*
 * Runs an import or export from the file prompt to the closing message box. The prompts are held
 * in two replaceable functions, so the same path runs with or without a real dialog. An empty path
 * from a prompt means cancelled and ends the run before any file is read or written. The reading
 * and writing are left to importContactFile and exportContactFile, which report through a progress
 * dialog.
 */
#include "exchangeio.h"

#include "dlgProgress.h"
#include "fileio.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace {

wxString askImport()
{
    wxFileDialog dialog(nullptr, _("Import contacts"), "", "",
                        _("vCard and CSV files (*.vcf;*.csv)|*.vcf;*.vcard;*.VCF;*.csv;*.CSV|"
                          "vCard files (*.vcf)|*.vcf;*.vcard;*.VCF|CSV files (*.csv)|*.csv;*.CSV|All files (*)|*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// The formats of the export prompt, in the order of its filter.
const ExportFormat filterFormats[] = {ExportFormat::VCard3, ExportFormat::VCard4, ExportFormat::Csv};

ExportTarget askExport(bool selectedOnly)
{
    wxFileDialog dialog(nullptr, selectedOnly ? _("Export the selected contacts") : _("Export all contacts"), "", "",
                        "vCard 3.0 (*.vcf)|*.vcf|vCard 4.0 (*.vcf)|*.vcf|CSV (*.csv)|*.csv",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    ExportTarget target;
    if (dialog.ShowModal() != wxID_OK)
        return target;
    target.path = dialog.GetPath();
    const int filter = dialog.GetFilterIndex();
    // The index is checked before it picks from the table; one outside 0 to 2 falls back to vCard
    // 3.0.
    target.format = filter >= 0 && filter < 3 ? filterFormats[filter] : ExportFormat::VCard3;
    return target;
}

// Both must always hold a callable: calling an empty std::function throws.
ImportPrompt importPrompt = askImport;
ExportPrompt exportPrompt = askExport;

} // namespace

void setExchangePrompts(ImportPrompt i, ExportPrompt e)
{
    importPrompt = std::move(i);
    exportPrompt = std::move(e);
}

void resetExchangePrompts()
{
    importPrompt = askImport;
    exportPrompt = askExport;
}

long long importWithPrompt(const std::function<void()>& showAdded)
{
    const wxString path = importPrompt();
    if (path.empty())
        return 0;
    ImportResult result;
    {
        // The inner block destroys the progress dialog before showAdded runs and the summary box
        // opens.
        DialogProgress progress;
        result = importContactFile(path, &progress);
    }
    if (result.added > 0)
        showAdded();
    const wxString summary = result.ok
                                 ? importSummary(result)
                                 : wxString::Format(_("Could not import \"%s\".\n\n%s"), path, importSummary(result));
    wxMessageDialog(nullptr, summary, "Dorvane", wxOK | (result.ok ? wxICON_INFORMATION : wxICON_ERROR)).ShowModal();
    return result.added;
}

bool exportWithPrompt(const std::vector<int>& indexes)
{
    const ExportTarget chosen = exportPrompt(!indexes.empty());
    // A name typed without an extension gets the one of its format; the
    // prompt asked only about the name as typed.
    const SaveTarget completed = completeSaveName(chosen.path, chosen.format == ExportFormat::Csv ? ".csv" : ".vcf");
    // A cancelled prompt ends here too, as completing an empty path leaves it empty. A No to
    // replacing gives up the export, whereas fileSave asks for another name.
    if (completed.path.empty() || (completed.askToReplace && !confirmReplace(completed.path)))
        return false;
    const ExportTarget target{completed.path, chosen.format};
    DialogProgress progress;
    const FileResult result = exportContactFile(target.path, target.format, indexes, &progress);
    // The progress is ended by hand because its object lives until the function returns, which is
    // after the error box.
    progress.end();
    // An export the user stopped returns false without a box.
    if (!result.ok && !result.stopped)
        wxMessageDialog(nullptr, wxString::Format(_("Could not export to \"%s\".\n\n%s"), target.path, result.error),
                        "Dorvane", wxOK | wxICON_ERROR)
            .ShowModal();
    return result.ok;
}
