# The engine's private headers stay private: its module headers (engine/,
# engine/kernels/) and generated tables (data/tables/) are on no program's
# include path, and this check refuses the ways around that: a path into
# those folders (from the checkout's root or climbing up to it), and a
# private header's bare name, which a program would otherwise reach through
# a library that exports the engine's private folders (the dictionary
# manager does, for its own header). Programs include the public headers
# (engine/include/) and the session's by name.
#
#   kq_refuse_engine_private_includes(FOLDERS f... [EXCEPT g...] [ROOT dir])
# fails the configuration when a source under a folder f, outside the
# folders g, includes one of those. ROOT is the checkout (the project's
# source folder unless given).
function(kq_refuse_engine_private_includes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "ROOT" "FOLDERS;EXCEPT")
  if(NOT arg_ROOT)
    set(arg_ROOT ${PROJECT_SOURCE_DIR})
  endif()
  # Script mode (the check's own test) has no configuration to depend on.
  set(depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(depends "")
  endif()
  file(GLOB private_headers ${depends} ${arg_ROOT}/engine/*.h ${arg_ROOT}/engine/kernels/*.h
       ${arg_ROOT}/data/tables/*.h)
  # engine/ also forwards to each public header under its name; those names
  # stay public.
  file(GLOB public_headers ${depends} ${arg_ROOT}/engine/include/*.h)
  set(public_names "")
  foreach(header ${public_headers})
    get_filename_component(name ${header} NAME)
    list(APPEND public_names ${name})
  endforeach()
  set(private_names "")
  foreach(header ${private_headers})
    get_filename_component(name ${header} NAME)
    list(FIND public_names ${name} public)
    if(public EQUAL -1)
      list(APPEND private_names ${name})
    endif()
  endforeach()

  set(found "")
  foreach(dir ${arg_FOLDERS})
    file(GLOB_RECURSE sources ${depends} ${arg_ROOT}/${dir}/*.h ${arg_ROOT}/${dir}/*.cpp)
    foreach(source ${sources})
      file(RELATIVE_PATH shown ${arg_ROOT} ${source})
      set(excepted FALSE)
      foreach(except ${arg_EXCEPT})
        string(FIND "${shown}" "${except}/" at)
        if(at EQUAL 0)
          set(excepted TRUE)
        endif()
      endforeach()
      if(excepted)
        continue()
      endif()
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" path "${line}")
        get_filename_component(name "${path}" NAME)
        list(FIND private_names "${name}" at)
        if(path MATCHES "^(\\.\\./)*(engine|data/tables)/" OR NOT at EQUAL -1)
          list(APPEND found "${shown}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "engine headers included past the engine's public ones:\n  ${text}")
  endif()
endfunction()
