# The stand-in emulator of another width or system, for the tests of Corvane facing such
# an emulator: this same source tree configured with another toolchain, its quorrix-standin
# target (and the library it loads) only, into a folder of the build.
include(ExternalProject)

# Builds it into ${PROJECT_BINARY_DIR}/<folder> with <toolchain> as target <target>, which
# <dependent> waits for; sets <program_var> to the stand-in's path.
function(corvane_foreign_standin target folder toolchain dependent program_var)
  set(dir ${PROJECT_BINARY_DIR}/${folder})
  if(toolchain MATCHES "mingw")
    set(program ${dir}/quorrix-standin.exe)
  else()
    set(program ${dir}/quorrix-standin)
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${toolchain}
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF -DCORVANE_WITH_QT=OFF
      -DCORVANE_WINE_STANDIN=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target quorrix-standin
    BUILD_BYPRODUCTS ${program}
    INSTALL_COMMAND ""
    # Its sources are ours and change with the tree: let its own build decide.
    BUILD_ALWAYS ON)
  add_dependencies(${dependent} ${target})
  set(${program_var} ${program} PARENT_SCOPE)
endfunction()
