# make package: a Debian package of what `make install` installs, into /usr.
# Its dependencies are taken from the libraries the program links
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Dorvane developers")
set(CPACK_PACKAGE_CONTACT "The Dorvane developers <dorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contact book for the desktop")
# Debian shows the description as written: lines of readable length.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Dorvane keeps your personal contacts (names, phone numbers, e-mail and\n"
       "web addresses, street address, notes, birthday and a category) in a list\n"
       "that you sort by any column and search as you type. It prints them, finds\n"
       "birthdays, hands addresses to the mail program and the web browser, and\n"
       "stores the contacts in plain .dvn files that are never left half-written.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/dorvane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own texts (its buttons and dialogs) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS wx3.2-i18n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Every install rule is in dist/; packaging from there builds only what
# they install, not the tests.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR}/dist;dorvane;ALL;/")
include(CPack)
