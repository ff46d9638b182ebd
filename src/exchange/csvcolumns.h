// The column names of CSV files: what the exports of mail programs, web
// address books and spreadsheets call their columns, in the languages they
// are written in. The names are data, one row a name (csvcolumns.cpp).
#pragma once

#include <string_view>

// What a column holds.
enum class Role {
    Unknown, // a value of its own that a contact has no place for
    Ignored, // says something of another column (a label, a formatted copy, a flag)
    First,
    Middle,
    Last,
    FullName,
    Organisation,
    Department,
    JobTitle,
    Nickname,
    HomePhone,
    CellPhone,
    WorkPhone,
    OtherPhone,
    Fax,
    HomeFax,
    WorkFax,
    Pager,
    Mail,
    Mail2,
    OtherMail,
    HomeMail,
    WorkMail,
    Web,
    Street,
    Street2,
    City,
    Region,
    PostalCode,
    Country,
    WorkStreet,
    WorkStreet2,
    WorkCity,
    WorkRegion,
    WorkPostalCode,
    WorkCountry,
    OtherStreet,
    OtherStreet2,
    OtherCity,
    OtherRegion,
    OtherPostalCode,
    OtherCountry,
    Notes,
    Birthday,
    BirthYear,
    BirthMonth,
    BirthDay,
    Anniversary,
    // Groups and the category: a name of a category is the category (the
    // first such), every other name a group.
    Category,
    Groups, // groups only, as our export writes them
    Photo,  // the address of a photo
    // Columns of numbered groups ("Phone 1 - Label", "Phone 1 - Value", ...).
    GroupLabel,
    GroupPhone,
    GroupMail,
    GroupWeb,
    GroupEvent,
    GroupPoBox,
    GroupExtended,
    GroupStreet,
    GroupCity,
    GroupRegion,
    GroupPostal,
    GroupCountry,
};

// The language a column name is written in; names that several languages
// share have none.
enum class Language { None, English, Other };

struct KnownColumn {
    Role role;
    Language language;
};

// What a column of this name holds, by its name normalised (normaliseName);
// Role::Unknown for a name that is not in the table.
KnownColumn knownColumn(std::string_view normalisedName);
