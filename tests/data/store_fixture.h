// A clean contact store for every test, and a compact way to fill it.
#pragma once

#include "Person.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        People_clear();
        People_setSort(0);
        People_setAsc(true);
        People_setModifiedHook(nullptr);
    }

    // Appends a contact with the given first and last name; returns its index.
    static int add(const wxString& fname, const wxString& lname = "x")
    {
        People_add();
        const int i = People_size() - 1;
        People_setFname(fname, i);
        People_setLname(lname, i);
        return i;
    }

    static std::vector<wxString> firstNames()
    {
        std::vector<wxString> names;
        for (int i = 0; i < People_size(); ++i)
            names.push_back(People_getFname(i));
        return names;
    }
};
