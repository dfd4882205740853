# Install-time step: the menu entry names the installed program by its full path, because
# <prefix>/games is not on every desktop session's PATH. Set before inclusion:
#   duskhollow_desktop_template, duskhollow_desktop_work (a build-tree file to write).
set(program "${CMAKE_INSTALL_PREFIX}/games/duskhollow")
if(NOT program MATCHES "^[A-Za-z0-9/._+-]+$")
  message(FATAL_ERROR "the install prefix ${CMAKE_INSTALL_PREFIX} would need quoting in the menu entry")
endif()
file(READ "${duskhollow_desktop_template}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${program}" entry "${entry}")
file(WRITE "${duskhollow_desktop_work}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${duskhollow_desktop_work}")
