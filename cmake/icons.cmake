# Corvane's icon, made from icons/corvane.svg in every size the platforms ask for: PNGs
# for Linux and Qt, a multi-size .ico for Windows.
# Made when CMake configures, and again whenever the drawing changes.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(CORVANE_ICON_SVG ${PROJECT_SOURCE_DIR}/icons/corvane.svg)
set(CORVANE_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(CORVANE_ICON_SIZES 16 32 48 64 128 256)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_ICON_SVG})
file(MAKE_DIRECTORY ${CORVANE_ICON_DIR})
set(CORVANE_ICON_PNGS)
foreach(size ${CORVANE_ICON_SIZES})
  set(png ${CORVANE_ICON_DIR}/corvane-${size}.png)
  execute_process(
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CORVANE_ICON_SVG}
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND CORVANE_ICON_PNGS ${png})
endforeach()
set(CORVANE_ICO ${CORVANE_ICON_DIR}/corvane.ico)
# 256 px stored as PNG, as Windows expects; the small ones as bitmaps.
set(bitmaps ${CORVANE_ICON_PNGS})
list(FILTER bitmaps EXCLUDE REGEX "-256\\.png$")
execute_process(
  COMMAND ${ICOTOOL} -c -o ${CORVANE_ICO} ${bitmaps} -r ${CORVANE_ICON_DIR}/corvane-256.png
  COMMAND_ERROR_IS_FATAL ANY)

