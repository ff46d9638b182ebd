// The floors of the search benchmarks hold their texts folded ahead of time:
// case folded and marks dropped, by utf8proc.
#pragma once

#include <utf8proc.h>

#include <cstdlib>
#include <string>
#include <string_view>

inline std::string foldedForFloor(std::string_view text)
{
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &out, utf8proc_option_t(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK));
    std::string folded =
        n >= 0 ? std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)) : std::string(text);
    std::free(out);
    return folded;
}
