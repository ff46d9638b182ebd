// The entry point of a fuzz target: every input goes to the check named by
// DORVANE_FUZZ_CHECK (one of oracles.h), and a failed check or an assertion
// of the toolkit aborts, which the fuzzer reports with the input. Built once
// per check by CMakeLists.txt beside this file; run with `make fuzz`.
#include "oracles.h"

#include <wx/debug.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void abortOnAssert(const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "toolkit assertion at %s:%d: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    wxSetAssertHandler(abortOnAssert);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string failure = DORVANE_FUZZ_CHECK({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
