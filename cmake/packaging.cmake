# What a player's machine receives: the two programs, the desktop entry, the icons and, for the
# Debian package, the copyright and changelog that Debian's tools expect. scripts/package turns
# this into the per-user archive (cmake --install) and the .deb (CPack).
include(GNUInstallDirs)

set(DUSKHOLLOW_PACKAGE_MAINTAINER "tallowmere <launcher@tallowmere.gg>"
    CACHE STRING "Maintainer field of the Debian package")
set(package_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(app_id gg.tallowmere.launcher)
# Directories made by the installation are 0755 whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A game's programs go to <prefix>/games (Debian policy for the games section).
install(TARGETS duskhollow duskhollowctl RUNTIME DESTINATION games)
install(CODE "set(duskhollow_desktop_template [[${package_dir}/${app_id}.desktop]])
set(duskhollow_desktop_work [[${CMAKE_CURRENT_BINARY_DIR}/packaging/${app_id}.desktop]])
include([[${package_dir}/desktop_entry.cmake]])")
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/duskhollow-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${app_id}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/duskhollow.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${app_id}.svg)

# A native Debian package carries its changelog as changelog.gz, compressed without a timestamp.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${package_dir}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${package_dir}/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR tallowmere)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher of the online role-playing game Duskhollow")
set(CPACK_PACKAGE_DESCRIPTION
    "Logs in to the game's service, installs the game client and keeps it up to\n\
date, repairs it, edits its display and sound options and starts the game.")
set(CPACK_PACKAGE_CONTACT ${DUSKHOLLOW_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${DUSKHOLLOW_SITE_ORIGIN})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
