// Answers the contact editor in tests: looks at it as it opens, types into
// its fields and presses a button, as a user would.
#pragma once

#include "ListIcons.h"
#include "dlgAdd.h"
#include "txtBox.h"
#include "ui_fixture.h"

#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <functional>
#include <map>
#include <optional>

struct EditorInput {
    std::map<dlgAdd::Field, wxString> text;
    std::optional<bool> birthday;   // the check box
    std::optional<wxDateTime> date; // the calendar
    std::optional<int> category;    // -1: none chosen
    // How the user leaves the editor; EnterKey presses Enter in the first
    // name field of the shown editor, as the keyboard does.
    enum Press { Ok, Cancel, CloseBox, EnterKey } press = Ok;
    std::function<void(dlgAdd*)> inspect; // runs when the editor opens
};

template <> class wxExpectModal<dlgAdd> : public wxExpectModalBase<dlgAdd> {
public:
    explicit wxExpectModal(EditorInput input) : input_(std::move(input)) {}

protected:
    int OnInvoked(dlgAdd* editor) const override
    {
        if (input_.inspect)
            input_.inspect(editor);
        for (const auto& [field, value] : input_.text)
            editor->field(field)->SetValue(value);
        if (input_.birthday) {
            editor->birthdayBox()->SetValue(*input_.birthday);
            wxCommandEvent click(wxEVT_CHECKBOX, 1113);
            click.SetInt(*input_.birthday);
            editor->GetEventHandler()->ProcessEvent(click);
        }
        if (input_.date)
            editor->calendar()->SetDate(*input_.date);
        if (input_.category) {
            ListIcons* icons = editor->icons();
            for (int i = 0; i < icons->GetItemCount(); ++i)
                icons->SetItemState(i, i == *input_.category ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        if (input_.press == EditorInput::CloseBox) {
            editor->Close();
        } else if (input_.press == EditorInput::EnterKey) {
            pressEnter(editor);
        } else {
            wxCommandEvent click(wxEVT_BUTTON, input_.press == EditorInput::Ok ? wxID_OK : wxID_CANCEL);
            click.SetEventObject(editor);
            editor->GetEventHandler()->ProcessEvent(click);
        }
        return editor->GetReturnCode();
    }

private:
    static void pressEnter(dlgAdd* editor)
    {
        editor->Show();
        settle();
        editor->field(dlgAdd::First)->SetFocus();
        settle();
        const MessagesShown messages;
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
        // OK's checks either pass, which hides the editor, or show a message.
        waitFor([&] { return !editor->IsShown() || messages.count > 0; });
        editor->Hide();
    }

    // Counts the message boxes that open while it lives, whoever answers them.
    class MessagesShown : public wxModalDialogHook {
    public:
        MessagesShown() { Register(); }
        ~MessagesShown() override { Unregister(); }
        int count = 0;

    protected:
        int Enter(wxDialog* dialog) override
        {
            count += dynamic_cast<wxMessageDialog*>(dialog) != nullptr;
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    };

    EditorInput input_;
};
