include_guard(GLOBAL)
set(KQ_PLATFORM_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/platform)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# kq_platform_test(name SOURCES ... [QT] [LIBS ...])
# links the test main that gives each process fresh folders; QT runs the
# cases inside an offscreen QApplication.
function(kq_platform_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE kqplat_qt_test_main kqplat_testing ${T_LIBS} GTest::gtest kq_warnings)
    set(labels qt)
    set(env "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${KQ_PLATFORM_TEST_DIR}/fonts.conf")
  else()
    target_link_libraries(${name} PRIVATE kqplat_test_main kqplat_testing ${T_LIBS} GTest::gtest kq_warnings)
    set(labels unit)
    set(env "")
  endif()
  if(KQ_TEST_HOOKS)
    target_compile_definitions(${name} PRIVATE KQ_TEST_HOOKS)
  endif()
  target_compile_definitions(${name} PRIVATE
    KQ_STAGED_PREFIX="${KQ_BUNDLE_DIR}")
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" DISCOVERY_TIMEOUT 60)
endfunction()

