// The windows of the program; `dorvane` starts this with its own arguments.
#include "arguments.h"
#include "wxWidgetsApp.h"

wxIMPLEMENT_APP_NO_MAIN(DorvaneApp);

int main(int argc, char** argv)
{
    std::vector<wxString> args;
    if (!argumentsAsUtf8(argc, argv, args))
        return wxEntry(argc, argv);
    std::vector<wchar_t*> wide;
    for (wxString& arg : args)
        wide.push_back(const_cast<wchar_t*>(arg.wc_str()));
    wide.push_back(nullptr);
    return wxEntry(argc, wide.data());
}
