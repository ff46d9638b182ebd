// The contact clipboard format, shared with other running copies of the program.
#pragma once

// Whether the clipboard offers contacts now.
bool clipboardHasContacts();
