# The engine's private headers stay private: its module headers (engine/,
# engine/kernels/) and generated tables (data/tables/) are on no program's
# include path, and this check refuses the one way around that, a path from
# the checkout's root. Programs include the public headers (engine/include/)
# and the session's by name.
#
#   kq_refuse_engine_private_includes(FOLDERS f... [EXCEPT g...])
# fails the configuration when a source under a folder f, outside the
# folders g, includes "engine/..." or "data/tables/...".
function(kq_refuse_engine_private_includes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "FOLDERS;EXCEPT")
  set(found "")
  foreach(dir ${arg_FOLDERS})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    foreach(source ${sources})
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
      set(excepted FALSE)
      foreach(except ${arg_EXCEPT})
        string(FIND "${shown}" "${except}/" at)
        if(at EQUAL 0)
          set(excepted TRUE)
        endif()
      endforeach()
      if(NOT excepted)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](engine|data/tables)/")
        if(lines)
          list(APPEND found "${shown}: ${lines}")
        endif()
      endif()
    endforeach()
  endforeach()
  if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "engine headers included past the engine's public ones:\n  ${text}")
  endif()
endfunction()
