# The check that keeps the engine's private headers out of the programs,
# run over small scratch trees: each case puts one include line in a
# program's source and expects the configuration refused or let through.
#
#   cmake -DMODULE=<cmake/KQEngineHeaders.cmake> -DWORK=<scratch folder> -P KQEngineHeadersTest.cmake
#
# With -DCHECK_ROOT=<tree> the script is the child that runs the check.
if(DEFINED CHECK_ROOT)
  include(${MODULE})
  kq_refuse_engine_private_includes(ROOT ${CHECK_ROOT} FOLDERS prog EXCEPT prog/dictmgr)
  return()
endif()

# name | file under the tree | include line | refused
set(cases
  "rooted module header|prog/a.cpp|#include \"engine/PYDict.h\"|1"
  "rooted kernel header|prog/a.cpp|#include \"engine/kernels/MVKernel.h\"|1"
  "rooted table, angle brackets|prog/a.h|#include <data/tables/PYSplitData.h>|1"
  "rooted public header|prog/a.cpp|#include \"engine/include/KQEngine.h\"|1"
  "climbing up to the engine|prog/sub/a.cpp|#include \"../../engine/PYDict.h\"|1"
  "a module header by name|prog/a.cpp|#include \"PYDict.h\"|1"
  "a kernel header by name|prog/sub/a.h|#include \"MVKernel.h\"|1"
  "a table by name, indented|prog/a.cpp|  #  include \"PYSplitData.h\"|1"
  "a public header by name|prog/a.cpp|#include \"KQEngine.h\"|0"
  "the public header's forwarder, rooted|prog/a.cpp|#include \"engine/KQEngine.h\"|1"
  "the session by name|prog/a.cpp|#include \"KQEngineSession.h\"|0"
  "the program's own header, rooted|prog/a.cpp|#include \"prog/b.h\"|0"
  "a system header|prog/a.cpp|#include <string>|0"
  "an include commented out|prog/a.cpp|// #include \"PYDict.h\"|0"
  "a module header in the excepted folder|prog/dictmgr/a.cpp|#include \"PYDict.h\"|0"
  "a module header outside the checked folders|tools/a.cpp|#include \"PYDict.h\"|0"
)

set(failures 0)
set(n 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 line)
  list(GET fields 3 refused)
  set(tree ${WORK}/case${n})
  math(EXPR n "${n} + 1")
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/engine/PYDict.h "")
  file(WRITE ${tree}/engine/kernels/MVKernel.h "")
  file(WRITE ${tree}/data/tables/PYSplitData.h "")
  file(WRITE ${tree}/engine/include/KQEngine.h "")
  file(WRITE ${tree}/engine/KQEngine.h "#include \"include/KQEngine.h\"\n")
  file(WRITE ${tree}/prog/b.h "#pragma once\n")
  file(WRITE ${tree}/${file} "// a source\n${line}\nint x;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE=${MODULE} -DCHECK_ROOT=${tree} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(refused)
    if(rc EQUAL 0)
      message(SEND_ERROR "${name}: let through")
      math(EXPR failures "${failures} + 1")
    elseif(NOT err MATCHES "engine headers included past the engine's public ones" OR NOT err MATCHES "${file}")
      message(SEND_ERROR "${name}: refused without naming ${file}:\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(NOT rc EQUAL 0)
    message(SEND_ERROR "${name}: refused:\n${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures} of ${n} cases wrong")
endif()
message(STATUS "${n} cases")
