// Contacts dragged between the list and other programs: files dropped on
// the window are imported, rows dragged out go as a vCard file.
#include "MyList.h"

#include "Person.h"
#include "changes.h"
#include "clipboard_formats.h"
#include "dlgProgress.h"
#include "exchange.h"
#include "history.h"

#include <wx/dataobj.h>
#include <wx/dir.h>
#include <wx/dnd.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The folder of this run's dragged files; empty until the first drag.
wxString& dragFolder()
{
    static wxString folder;
    return folder;
}

// Made with a name nobody could have guessed and taken first, readable by
// the user alone: the temporary folder is everybody's.
bool makeDragFolder()
{
    if (!dragFolder().empty())
        return true;
    std::string name(
        (wxFileName::GetTempDir() + wxFileName::GetPathSeparator() + "dorvane-drag-XXXXXX").fn_str().data());
    if (!::mkdtemp(name.data()))
        return false;
    dragFolder() = wxString(name.data(), wxConvFile);
    return true;
}

bool isDragFile(const wxString& path) { return !dragFolder().empty() && wxFileName(path).GetPath() == dragFolder(); }

class DroppedFiles : public wxFileDropTarget {
public:
    explicit DroppedFiles(MyList* list) : list_(list) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        // While a dialog or a long task holds the window, its contacts
        // stay as they are: an open editor or result list names contacts
        // by their places, which an import would move.
        wxWindow* top = wxGetTopLevelParent(list_);
        if (top && !top->IsEnabled())
            return false;
        // Rows dragged a little and let go over the window again are no
        // new contacts: this run's own drag files are not imported.
        std::vector<wxString> paths;
        for (const wxString& file : files)
            if (!isDragFile(file))
                paths.push_back(file);
        if (paths.empty())
            return false;
        // The drop ends only when this returns: the import and its box
        // come after it, so the other program is not kept waiting.
        list_->CallAfter([list = list_, paths] { list->importFiles(paths); });
        return true;
    }

private:
    MyList* list_;
};

// A file name from a contact's name: letters that name no file become "_".
wxString fileNameOf(const wxString& name)
{
    wxString out;
    for (wxUniChar c : name)
        out += c == '/' || c == '\\' || c < 32 ? wxUniChar('_') : c;
    out.Trim().Trim(false);
    return out.empty() || out == "." || out == ".." ? wxString("contacts") : out;
}

} // namespace

void MyList::acceptDroppedFiles()
{
    // The whole window takes files, not the rows alone.
    wxWindow* top = wxGetTopLevelParent(this);
    (top ? top : this)->SetDropTarget(new DroppedFiles(this));
}

void MyList::importFiles(const std::vector<wxString>& paths)
{
    const int first = People_size();
    wxString told;
    bool failed = false;
    for (const wxString& path : paths) {
        ImportResult result;
        {
            DialogProgress progress;
            result = importContactFile(path, &progress);
        }
        failed = failed || !result.ok;
        const wxString summary = importSummary(result);
        wxString text;
        if (!result.ok)
            text = wxString::Format(_("Could not import \"%s\".\n\n%s"), path, summary);
        else if (paths.size() > 1)
            text = wxString::Format(_("From \"%s\":\n%s"), wxFileName(path).GetFullName(), summary);
        else
            text = summary;
        told += (told.empty() ? "" : "\n\n") + text;
        if (result.stopped)
            break;
    }
    // All the files' contacts are one step, and stay selected.
    if (People_size() > first) {
        const std::vector<Person*> added(People.records.begin() + first, People.records.end());
        history().added(first, StoreAction::Import);
        showChanged(People_positionsOf(added));
    }
    wxMessageDialog(nullptr, told, "Dorvane", wxOK | (failed ? wxICON_ERROR : wxICON_INFORMATION)).ShowModal();
}

wxString MyList::writeDragFile()
{
    const std::vector<int> contacts = selectedContacts();
    if (contacts.empty())
        return wxString();
    // The last drag's file goes: a drop copies the file at once.
    if (!makeDragFolder())
        return wxString();
    wxArrayString old;
    wxDir::GetAllFiles(dragFolder(), &old, "*.vcf", wxDIR_FILES);
    for (const wxString& file : old)
        wxRemoveFile(file);
    const wxString name = contacts.size() == 1
                              ? fileNameOf(People_getFname(contacts[0]) + " " + People_getLname(contacts[0]))
                              : wxString("contacts");
    const wxString path = dragFolder() + wxFileName::GetPathSeparator() + name + ".vcf";
    const std::string cards = contactsAsVCard(contacts);
    wxFFile file(path, "wb");
    if (!file.IsOpened() || !file.Write(cards.data(), cards.size()) || !file.Close())
        return wxString();
    return path;
}

void MyList::OnBeginDrag(wxListEvent&)
{
    const wxString path = writeDragFile();
    if (path.empty())
        return;
    wxFileDataObject file;
    file.AddFile(path);
    wxDropSource source(file, this);
    source.DoDragDrop(wxDrag_CopyOnly);
}

void MyList::removeDragFiles()
{
    const wxString folder = dragFolder();
    if (folder.empty())
        return;
    dragFolder().clear();
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES);
    for (const wxString& file : files)
        wxRemoveFile(file);
    wxFileName::Rmdir(folder);
}
