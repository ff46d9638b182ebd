# Imported targets for wxWidgets taken from wx-config, so the data library can
# link wxBase alone while the program links the GUI libraries.
find_program(WX_CONFIG wx-config REQUIRED)

function(dorvane_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
                  OUTPUT_VARIABLE link OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(link UNIX_COMMAND "${link}")
  set(includes "")
  set(defines "")
  set(options "")
  foreach(f IN LISTS flags)
    if(f MATCHES "^-I(.*)")
      list(APPEND includes "${CMAKE_MATCH_1}")
    elseif(f MATCHES "^-D(.*)")
      list(APPEND defines "${CMAKE_MATCH_1}")
    else()
      list(APPEND options "${f}")
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  # System includes: the toolkit's headers are not ours to keep warning-free.
  set_target_properties(${name} PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_DEFINITIONS "${defines}"
    INTERFACE_COMPILE_OPTIONS "${options}"
    INTERFACE_LINK_LIBRARIES "${link}")
endfunction()

dorvane_wx_target(wx::base "base")
dorvane_wx_target(wx::gui "core,base")
