# Tools outside the build (the shared benchmark's adapter among them) take
# the engine's headers from engine/, engine/kernels/ and data/tables/ only:
# each public header must be reachable from engine/ under its own name.
#
#   cmake -DROOT=<checkout> -P KQEngineForwardersTest.cmake
file(GLOB public_headers ${ROOT}/engine/include/*.h)
if(NOT public_headers)
  message(FATAL_ERROR "no public headers in ${ROOT}/engine/include")
endif()
set(missing "")
foreach(header ${public_headers})
  get_filename_component(name ${header} NAME)
  set(forwarder ${ROOT}/engine/${name})
  if(NOT EXISTS ${forwarder})
    list(APPEND missing "engine/${name} is missing")
    continue()
  endif()
  file(STRINGS ${forwarder} lines REGEX "^#include \"include/${name}\"$")
  if(NOT lines)
    list(APPEND missing "engine/${name} does not include include/${name}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "public engine headers not forwarded from engine/:\n  ${text}")
endif()
