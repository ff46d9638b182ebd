# Tells the desktop about the launchers, file types and icons under a
# "share" directory after an install or an uninstall, as a system's package
# manager does for its own packages: the file type database and the index of
# launchers by file type (without which a double-clicked file does not find
# its program), and the icon cache where one is kept. With `create` off, only
# caches that exist already are brought up to date, so that a tree that never
# had them does not get them.
function(dorvane_update_desktop_caches datadir create)
  set(steps
      "update-mime-database|${datadir}/mime|mime.cache"
      "update-desktop-database|${datadir}/applications|mimeinfo.cache")
  if(EXISTS "${datadir}/icons/hicolor/icon-theme.cache")
    list(APPEND steps "gtk-update-icon-cache|${datadir}/icons/hicolor|icon-theme.cache")
  endif()
  foreach(step IN LISTS steps)
    string(REPLACE "|" ";" step "${step}")
    list(GET step 0 tool)
    list(GET step 1 dir)
    list(GET step 2 cache)
    find_program(program_${tool} ${tool})
    if(NOT program_${tool} OR NOT IS_DIRECTORY "${dir}")
      continue()
    endif()
    if(NOT create AND NOT EXISTS "${dir}/${cache}")
      continue()
    endif()
    set(options "")
    if(tool STREQUAL "gtk-update-icon-cache")
      set(options --quiet --force)
    endif()
    message(STATUS "Updating: ${dir}")
    execute_process(COMMAND ${program_${tool}} ${options} "${dir}" RESULT_VARIABLE failed)
    if(failed)
      message(WARNING "${tool} ${dir} failed; the desktop may not know of the change until it is run")
    endif()
  endforeach()
endfunction()
