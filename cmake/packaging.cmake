# Releases made by CPack from the install rules: a Debian package on Linux, a zip with one
# top folder on Windows. `cmake --build <build folder> --target package`.
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane authors")
# The project has no mail address yet: a name Debian accepts that no one mistakes for a
# mailbox (.invalid never resolves), until there is one.
set(CPACK_PACKAGE_CONTACT "The Corvane authors <maintainers@corvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put player names into the game running in an emulator")
# Wrapped by hand: Debian's control file keeps each line as written, and wants them short.
set(CPACK_PACKAGE_DESCRIPTION [=[Corvane writes up to four player names into the table of name tags of a
game running in an emulator, in the emulator process's memory. It finds the
emulator by its executable's name, identifies the loaded ROM by two check
words and writes only for ROMs listed in its corvane.ini.

The package holds the window program, corvane, and a console checker,
corvane-cli.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The build folder keeps the programs with their debugging information; the packages
# hold them stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${PROJECT_BINARY_DIR}/packaging)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Corvane-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The text files as Notepad and every Windows editor expect them: CRLF line ends.
  configure_file(${packaging}/corvane.ini.example ${staged}/corvane.ini.example
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${packaging}/windows/README.txt ${staged}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${staged}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS corvane corvane-cli RUNTIME DESTINATION .)
  install(FILES ${staged}/corvane.ini.example ${staged}/README.txt ${staged}/LICENSE.txt
    DESTINATION .)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
set(docs ${CMAKE_INSTALL_DATADIR}/doc/corvane)
find_program(GZIP gzip REQUIRED)

# Both manuals are written by hand, with the sections a manual has; the version comes from
# the project.
set(CORVANE_VERSION ${PROJECT_VERSION})
foreach(page corvane corvane-cli)
  configure_file(${packaging}/linux/${page}.1 ${staged}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${staged}/${page}.1.gz
    COMMAND ${GZIP} -9nc ${staged}/${page}.1 > ${staged}/${page}.1.gz
    DEPENDS ${packaging}/linux/${page}.1)
endforeach()
configure_file(${packaging}/linux/changelog.in ${staged}/changelog @ONLY)
add_custom_command(OUTPUT ${staged}/changelog.gz
  COMMAND ${GZIP} -9nc ${staged}/changelog > ${staged}/changelog.gz
  DEPENDS ${packaging}/linux/changelog.in)
add_custom_target(package_files ALL
  DEPENDS ${staged}/corvane-cli.1.gz ${staged}/corvane.1.gz ${staged}/changelog.gz)
configure_file(${packaging}/linux/corvane.metainfo.xml.in
  ${staged}/io.github.corvane.Corvane.metainfo.xml @ONLY)

install(TARGETS corvane corvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/linux/corvane.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${CORVANE_ICON_SIZES})
  install(FILES ${CORVANE_ICON_DIR}/corvane-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME corvane.png)
endforeach()
install(FILES ${CORVANE_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${staged}/io.github.corvane.Corvane.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${staged}/corvane.1.gz ${staged}/corvane-cli.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/linux/copyright ${staged}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
  ${packaging}/corvane.ini.example DESTINATION ${docs})
# The user's documentation: in docs/ as in the repository, so that the README's links to it
# hold in the installed copy too (packaging/tests/check-deb.sh checks them there).
install(FILES ${PROJECT_SOURCE_DIR}/docs/configuration.md ${PROJECT_SOURCE_DIR}/docs/safety.md
  ${PROJECT_SOURCE_DIR}/docs/windows.md ${PROJECT_SOURCE_DIR}/docs/corvane-window.png
  ${PROJECT_SOURCE_DIR}/docs/corvane-window-windows.png DESTINATION ${docs}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# utils rather than games: Debian's games section is for programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Files 0644 and folders 0755 whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
