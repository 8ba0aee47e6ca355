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
