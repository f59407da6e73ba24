# Cross toolchain for the 32-bit Windows build (corvane.exe): MinGW-w64, run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CORVANE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
