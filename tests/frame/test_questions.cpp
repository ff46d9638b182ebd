// Every question the program asks, dismissed as the user does who presses
// Escape or closes its window: the toolkit's own message box, or the
// program's own question, runs for real and is answered as the user's keys
// and the window's close button reach it, so the test sees what the program
// receives.
#include "ids.h"
#include "print_command.h"
#include "recovery.h"
#include "toolkit_calls.h"
#include "ui_fixture.h"

#include <wx/timer.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Dismiss { Escape, CloseButton };

// Dismisses the next GTK message box that shows, from inside its modal loop.
class DismissQuestion : public wxTimer {
public:
    explicit DismissQuestion(Dismiss how) : how_(how)
    {
        lookUp(listToplevels, "gtk_window_list_toplevels");
        lookUp(freeList, "g_list_free");
        lookUp(typeName, "g_type_name_from_instance");
        lookUp(mapped, "gtk_widget_get_mapped");
        lookUp(activateBindings, "gtk_bindings_activate");
        lookUp(closeWindow, "gtk_window_close");
        Start(20);
    }
    ~DismissQuestion() override { Stop(); }

    int dismissed = 0;

private:
    struct List {
        void* data;
        List* next;
        List* prev;
    };

    void Notify() override
    {
        List* windows = listToplevels();
        for (List* w = windows; w; w = w->next) {
            if (std::string(typeName(w->data)) != "GtkMessageDialog" || !mapped(w->data))
                continue;
            ++dismissed;
            if (how_ == Dismiss::Escape)
                activateBindings(w->data, 0xff1b /* GDK_KEY_Escape */, 0);
            else
                closeWindow(w->data);
            break;
        }
        freeList(windows);
        // A question of the program's own is a dialog of the toolkit's:
        // Escape reaches it as a key the dialog hooks, the close button
        // through GTK.
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = wxDynamicCast(w, wxDialog);
            if (!dialog || !dialog->IsModal() || !RealModal::allows(dialog) ||
                dialog->IsKindOf(wxCLASSINFO(wxMessageDialog)))
                continue;
            ++dismissed;
            if (how_ == Dismiss::Escape) {
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(dialog);
                dialog->GetEventHandler()->ProcessEvent(escape);
            } else {
                closeWindow(dialog->GetHandle());
            }
            break;
        }
    }

    Dismiss how_;
    List* (*listToplevels)() = nullptr;
    void (*freeList)(List*) = nullptr;
    const char* (*typeName)(void*) = nullptr;
    int (*mapped)(void*) = nullptr;
    int (*activateBindings)(void*, unsigned, unsigned) = nullptr;
    void (*closeWindow)(void*) = nullptr;
};

int recoveryCopyCount()
{
    int count = 0;
    if (DIR* d = ::opendir(recoveryFolder().c_str())) {
        while (const dirent* e = ::readdir(d))
            count += e->d_name[0] != '.' && e->d_type != DT_DIR; // not the sync's folder
        ::closedir(d);
    }
    return count;
}

class Questions : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        file = testFile("a.dvn");
        writeFile(file, contactsFile(3));
        start({file});
    }

    void edit()
    {
        People_setCity("changed", 0);
        history().markChanged();
    }

    // Leaves the recovery copy of the edited list as a program that was
    // killed does, and starts again on the unedited file.
    void leaveRecoveryCopyAndRestart()
    {
        edit();
        const pid_t pid = ::fork();
        if (pid == 0) {
            wxString error;
            const wxString list = wxString::FromUTF8(file);
            ::_exit(writeRecoveryCopy(recoveryPath(list), list, app->fileIdentity, error) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        restart({file});
    }

    std::string file;
};

struct Question {
    const char* name;
    std::function<void()> before;
    std::function<void()> ask;
    std::function<void()> nothingChanged;
};

} // namespace

TEST_F(Questions, EscapeAndTheCloseButtonChangeNothing)
{
    const std::string written = contactsFile(3), elsewhere = contactsFile(1);
    int printed = 0;
    const Question questions[] = {
        {"Remove Selected", [this] { list->Select(1); }, [this] { command(ID_REMOVE_SELECTED); },
         [this] {
             EXPECT_EQ(People_size(), 3);
             EXPECT_FALSE(app->modified);
         }},
        {"Remove All", nullptr, [this] { command(ID_REMOVE_ALL); },
         [this] {
             EXPECT_EQ(People_size(), 3);
             EXPECT_FALSE(app->modified);
         }},
        {"Restore them?", [this] { leaveRecoveryCopyAndRestart(); }, [this] { app->offerRecovery(frame); },
         [this] {
             EXPECT_EQ(People_getCity(0), "");
             EXPECT_EQ(recoveryCopyCount(), 1) << "the copy is kept for the next start";
         }},
        {"Save the changes before New?", [this] { edit(); }, [this] { command(wxID_NEW); },
         [this] {
             EXPECT_EQ(People_getCity(0), "changed");
             EXPECT_TRUE(app->modified);
         }},
        {"Replace a file another program changed?",
         [&] {
             edit();
             writeFile(file, elsewhere);
         },
         [this] { command(wxID_SAVE); },
         [&] {
             EXPECT_EQ(readFile(file), elsewhere);
             EXPECT_TRUE(app->modified);
         }},
        {"Replace the file of the typed name?",
         [this] {
             int prompts = 0;
             setFilePrompt([this, prompts](bool) mutable {
                 return ++prompts == 1 ? wxString::FromUTF8(file.substr(0, file.size() - 4)) : wxString();
             });
         },
         [this] { command(wxID_SAVEAS); }, [&] { EXPECT_EQ(readFile(file), written); }},
        {"Print which contacts?",
         [&] {
             list->Select(1);
             printed = 0;
             setPrintRunner([&](wxWindow*, wxPrintout&, wxPrintDialogData&) {
                 ++printed;
                 return PrintOutcome::Cancelled;
             });
         },
         [this] { command(wxID_PRINT); }, [&] { EXPECT_EQ(printed, 0) << "no print dialog"; }},
    };
    RealModal realBoxes(wxCLASSINFO(wxMessageDialog), wxCLASSINFO(dlgPrintScope));
    bool first = true;
    for (Dismiss how : {Dismiss::Escape, Dismiss::CloseButton}) {
        for (const Question& question : questions) {
            SCOPED_TRACE(std::string(question.name) + (how == Dismiss::Escape ? ", Escape" : ", close button"));
            if (!first) {
                writeFile(file, written);
                restart({file});
            }
            first = false;
            if (question.before)
                question.before();
            DismissQuestion dismiss(how);
            question.ask();
            EXPECT_EQ(dismiss.dismissed, 1) << "asked once";
            question.nothingChanged();
            // What a question kept is no business of the next one.
            ::system(("rm -rf '" + recoveryFolder() + "'").c_str());
            resetPrintRunner();
        }
    }
}
