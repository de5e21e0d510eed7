# Configures and builds a project against an installed prefix, from an empty
# build folder; with INSTALL=ON it installs the project into that prefix too.
#   cmake -DSOURCE=... -DBINARY=... -DPREFIX=... -DARGS=<configure args, "|" between>
#         [-DINSTALL=ON] [-DPROJECT_VERSION=... -DLIBDIR=...] -P build-project.cmake
file(REMOVE_RECURSE ${BINARY})
string(REPLACE "|" ";" ARGS "${ARGS}")
set(extra)
foreach(var PROJECT_VERSION LIBDIR)
  if(DEFINED ${var})
    list(APPEND extra -DEXPECTED_${var}=${${var}})
  endif()
endforeach()
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()
step(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} ${ARGS} -DCMAKE_INSTALL_PREFIX=${PREFIX}
  -DEXPECTED_PREFIX=${PREFIX} ${extra})
step(${CMAKE_COMMAND} --build ${BINARY})
if(INSTALL)
  step(${CMAKE_COMMAND} --install ${BINARY})
endif()
