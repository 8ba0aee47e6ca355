# kq_add_fuzzer(name SOURCES ... LIBS ... CORPUS dir [SECONDS n])
# Builds a libFuzzer target and, in sanitizer builds, a CTest case that runs
# it for a bounded time over the committed seed corpus (copied, so the run
# never writes into the source tree).
function(kq_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT KQ_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS} kq_warnings)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env
            sh -c "rm -rf '${work}' && cp -r '${F_CORPUS}' '${work}' && \
exec '$<TARGET_FILE:${name}>' -max_total_time=${F_SECONDS} -rss_limit_mb=2048 \
-print_final_stats=1 '${work}'")
  math(EXPR limit "${F_SECONDS} * 3 + 60")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()

# kq_add_fuzz_library(name FROM target [LIBS ...])
# The sources of a library built again with coverage hooks, so that a
# fuzzer sees inside it; same include directories and definitions, linked
# to LIBS.
function(kq_add_fuzz_library name)
  cmake_parse_arguments(L "" "FROM" "LIBS" ${ARGN})
  if(NOT KQ_FUZZ)
    return()
  endif()
  get_target_property(sources ${L_FROM} SOURCES)
  get_target_property(dir ${L_FROM} SOURCE_DIR)
  set(absolute)
  foreach(s IN LISTS sources)
    if(IS_ABSOLUTE "${s}")
      list(APPEND absolute "${s}")
    else()
      list(APPEND absolute "${dir}/${s}")
    endif()
  endforeach()
  add_library(${name} STATIC ${absolute})
  target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:${L_FROM},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${L_FROM},COMPILE_DEFINITIONS>)
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:${L_FROM},COMPILE_OPTIONS> -fsanitize=fuzzer-no-link)
  target_link_libraries(${name} PUBLIC ${L_LIBS} PRIVATE kq_warnings)
endfunction()
