// The details of imported contacts as content lines, for tests to compare.
#pragma once

#include "Person.h"
#include "details.h"

#include <string>

// One detail as a line "group.NAME;KEY=value:value"; a field's origin is
// marked by "@" and the field's number before it.
inline std::string detailLine(const Detail& d)
{
    std::string line;
    if (d.isField())
        line += "@" + std::to_string(d.field) + " ";
    if (!d.group.empty())
        line += d.group + ".";
    line += d.name;
    for (const auto& [key, value] : d.params)
        line += ";" + key + "=" + value;
    // Photos and keys by their size and first bytes.
    if (d.value.size() > 60)
        return line + ":" + d.value.substr(0, 12) + "...(" + std::to_string(d.value.size()) + ")";
    return line + ":" + d.value;
}

// The details of every contact of the store, a contact's lines after "#index"
// (contacts without details left out); `origins`: with the fields' origins.
inline std::string detailLines(bool origins = false)
{
    std::string out;
    for (size_t i = 0; i < People.records.size(); ++i) {
        const ContactDetails& details = detailsOf(*People.records[i]);
        std::string lines;
        for (const Detail& d : details.items)
            if (origins || !d.isField())
                lines += detailLine(d) + "\n";
        if (!lines.empty())
            out += "#" + std::to_string(i) + "\n" + lines;
    }
    return out;
}
