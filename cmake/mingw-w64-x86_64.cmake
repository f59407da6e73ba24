# Cross toolchain for a 64-bit Windows build of the same code. It exists to run the
# Windows tests under Wine on hosts that cannot execute 32-bit code.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
