// Command and window identifiers of the program's own (the toolkit's stock
// identifiers are used where a command has one).
#pragma once

enum {
    ID_OPEN_RECENT = 500,
    ID_VIEW_TOOLBAR = 501,
    ID_VIEW_STATUSBAR = 502,
    ID_VIEW_GRID = 503,
    ID_SORT_FIRST = 504, // 504 + sort key 0 to 9
    ID_SORT_LAST = 513,
    ID_SORT_ASCENDING = 514,
    ID_SORT_DESCENDING = 515,
    ID_ADD = 516,
    ID_EDIT = 517,
    ID_REMOVE_SELECTED = 518,
    ID_REMOVE_ALL = 519,
    ID_BIRTHDAYS = 520,
    ID_SEND_MAIL = 521,
    ID_VISIT_WEB = 522,
    ID_PRINT_PREVIEW = 523,
    ID_IMPORT = 524,
    ID_EXPORT = 525,
    ID_SYNC_SETTINGS = 540,
    ID_SYNC_NOW = 541,
    ID_VIEW_FIT_COLUMNS = 526,
    ID_VIEW_MATCH_ACCENTS = 530,
    ID_VIEW_SORT_DICTIONARY = 531,
    ID_VIEW_FILTER_AS_YOU_TYPE = 532,
    ID_FIND_DUPLICATES = 542,
    ID_VIEW_COLUMN_FIRST = 560, // 560 + column 0 to 8 and 10 to 12
    ID_VIEW_COLUMN_LAST = 572,
    ID_SORT_DETAIL_FIRST = 573, // 573 + sort key 10 to 12, less 10
    ID_SORT_DETAIL_LAST = 575,
    ID_VIEW_CONTACT_PANE = 576,
    ID_VIEW_PANE_BELOW = 577,

    ID_TOOLBAR = 600,
    ID_TOOL_NEW = 601,
    ID_TOOL_OPEN = 602,
    ID_TOOL_SAVE = 603,
    ID_TOOL_SYNC = 620,
    ID_TOOL_PRINT = 604,
    ID_TOOL_CUT = 605,
    ID_TOOL_COPY = 606,
    ID_TOOL_PASTE = 607,
    ID_TOOL_FIND = 608,
    ID_TOOL_ADD = 609,
    ID_TOOL_EDIT = 610,
    ID_TOOL_REMOVE_SELECTED = 611,
    ID_TOOL_REMOVE_ALL = 612,
    ID_TOOL_MAIL = 613,
    ID_TOOL_WEB = 614,
    ID_TOOL_UNDO = 615,
    ID_TOOL_REDO = 616,

    // The contact list's own menus.
    ID_COLUMN_FIRST = 700, // 700 + column 0 to 8 and 10 to 12
    ID_COLUMN_LAST = 712,
    ID_LIST_ADD = 750,
    ID_LIST_EDIT = 751,
    ID_LIST_REMOVE_SELECTED = 752,
    ID_LIST_REMOVE_ALL = 753,
    ID_LIST_MAIL = 754,
    ID_LIST_WEB = 755,

    ID_PANEL = 1001,
    ID_STATUSBAR = 1002,
    ID_LIST = 1003,
    ID_SEARCH_BOX = 1004,
    ID_SEARCH_LABEL = 1005,
};
