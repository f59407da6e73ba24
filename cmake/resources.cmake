# What the Windows programs carry besides their code: the icon (cmake/icons.cmake), the
# version resource and the manifest, made from the project's version.
if(WIN32)
  set(resources ${PROJECT_BINARY_DIR}/resources)
  configure_file(${PROJECT_SOURCE_DIR}/src/programs/corvane_win.manifest.in
    ${resources}/corvane_win.manifest @ONLY)
  # src/programs/corvane_win.rc names the manifest, which windres finds on the include path.
  target_include_directories(corvane PRIVATE ${resources})
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/programs/corvane_win.rc TARGET_DIRECTORY corvane
    APPEND PROPERTY OBJECT_DEPENDS ${resources}/corvane_win.manifest)
  foreach(program corvane corvane-cli)
    if(program STREQUAL corvane)
      set(RC_DESCRIPTION "Corvane: player names for the game in the emulator")
    else()
      set(RC_DESCRIPTION "Corvane console checker")
    endif()
    set(RC_NAME ${program})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in
      ${resources}/${program}_version.rc @ONLY)
    target_sources(${program} PRIVATE ${resources}/${program}_version.rc)
    set_property(SOURCE ${resources}/${program}_version.rc TARGET_DIRECTORY ${program}
      APPEND PROPERTY OBJECT_DEPENDS ${CORVANE_ICO})
  endforeach()
endif()
