# The preferences program. Its controllers under a test runtime
# (GoogleTest, no display): every control's key, value and flag, the change
# step's mends, the frame's tabs and geometry, the sheets.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KQPlatformTest.cmake)

add_library(kqpref_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/support/KQPrefTestRig.cpp)
target_include_directories(kqpref_testing PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(kqpref_testing PUBLIC kqpref_model kqplat_testing PRIVATE kq_warnings)

kq_platform_test(kqpref_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppDelegateTest.cpp ${CMAKE_CURRENT_LIST_DIR}/KQPrefBaseViewControllerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/KQPrefChangeStepTest.cpp ${CMAKE_CURRENT_LIST_DIR}/KQPrefSlientModeAppTest.cpp
  LIBS kqpref_testing)

# The Qt views offscreen over the same controllers.
find_package(Qt6 REQUIRED COMPONENTS Test)
kq_platform_test(kqpref_views_test QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/KQPrefViewsTest.cpp
  LIBS kqpref_testing kqpref_views Qt6::Test)
add_dependencies(kqpref_views_test kq_images)
