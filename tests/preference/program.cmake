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
          ${CMAKE_CURRENT_LIST_DIR}/KQPrefDictViewControllerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/KQPrefSPAssistTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/KQPrefPhraseTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/KQPrefKeyViewControllerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/KQPrefSkinViewControllerTest.cpp
  LIBS kqpref_testing)

# The Qt views offscreen over the same controllers.
find_package(Qt6 REQUIRED COMPONENTS Gui Test)
kq_platform_test(kqpref_views_test QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/KQPrefViewsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KQPrefDictViewsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KQPrefPhraseViewTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KQPrefKeyViewTest.cpp ${CMAKE_CURRENT_LIST_DIR}/KQPrefSkinViewTest.cpp
  LIBS kqpref_testing kqpref_views Qt6::Test)
add_dependencies(kqpref_views_test kq_images)

# The program as a process: single instance, quitting, posts read by
# another process. Each case on its own private session bus.
set(kq_private_bus --config-file=${CMAKE_SOURCE_DIR}/tests/support/private-session-bus.conf)
set(kq_pref_env "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/platform/fonts.conf")
if(KQ_TEST_HOOKS)
  add_executable(kqpref_process_test ${CMAKE_CURRENT_LIST_DIR}/KQPrefProcessTest.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/support/KQPrefProcess.cpp)
  target_include_directories(kqpref_process_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(kqpref_process_test PRIVATE kqplat_qt_test_main kqplat_testing kqtest_hosts kqcommon GTest::gtest
                        kq_warnings)
  target_compile_definitions(kqpref_process_test PRIVATE KQ_PREFERENCE="$<TARGET_FILE:KQInputPreference>")
  add_dependencies(kqpref_process_test KQInputPreference)
  foreach(case
      KQPrefProcess.ASecondLaunchExits0WithoutAWindowAndTheFirstComesToTheFront
      KQPrefProcess.TwoLaunchedAtOnceLeaveOne
      KQPrefProcess.ALaunchWhileTheFirstIsLeavingStillGetsAWindow
      KQPrefProcess.ClosingTheWindowQuits
      KQPrefProcess.QuittingMidDownloadEndsPromptly
      KQPrefProcess.AnObserverInAnotherProcessSeesTheValueWhenThePostArrives)
    add_test(NAME bus.${case}
      COMMAND dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqpref_process_test> --gtest_filter=${case})
    set_tests_properties(bus.${case} PROPERTIES LABELS bus TIMEOUT 120 ENVIRONMENT "${kq_pref_env}")
  endforeach()
endif()

# Each case of an end-to-end binary as a test of its own, in a
# dbus-run-session of its own, kqinput under a private IBus inside it.
function(kq_pref_ibus_cases target)
  foreach(case ${ARGN})
    add_test(NAME ibus.${case}
      COMMAND dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:${target}> --gtest_filter=${case})
    set_tests_properties(ibus.${case} PROPERTIES LABELS "bus;e2e" TIMEOUT 180 ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan-ibus.supp;${kq_pref_env};GSETTINGS_BACKEND=keyfile")
  endforeach()
endfunction()

# End to end: kqinput on a private IBus takes what the program changed at
# the next activation.
if(KQ_TEST_HOOKS AND TARGET kqinput AND TARGET kqtest_ibus)
  add_executable(kqpref_ibus_test ${CMAKE_CURRENT_LIST_DIR}/KQPrefIBusTest.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/support/KQPrefProcess.cpp)
  target_include_directories(kqpref_ibus_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(kqpref_ibus_test PRIVATE kqplat_test_main kqtest_ibus kqcommon GTest::gtest kq_warnings)
  target_compile_definitions(kqpref_ibus_test PRIVATE KQ_PREFERENCE="$<TARGET_FILE:KQInputPreference>")
  add_dependencies(kqpref_ibus_test KQInputPreference kqinput)
  kq_pref_ibus_cases(kqpref_ibus_test
      KQPrefIBus.FuzzyLAndNTurnedOnInThePreferencesChangesTheCommitAfterTheNextFocus
      KQPrefIBus.AProgramAddedToTheSilentModeListStartsInEnglishWhileAnotherStaysChinese
      KQPrefIBus.AHotKeyRecordedInTheKeysPaneSwitchesAfterTheNextFocus)
endif()

# End to end on an X server of its own: the plan chosen in the skin pane
# colours a running kqinput's bar after the next activation.
if(KQ_TEST_HOOKS AND TARGET kqinput AND TARGET kqtest_ibus)
  add_executable(kqpref_x11_test ${CMAKE_CURRENT_LIST_DIR}/KQPrefX11Test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/support/KQPrefProcess.cpp)
  target_include_directories(kqpref_x11_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(kqpref_x11_test PRIVATE kqplat_qt_test_main kqtest_ibus kqcommon GTest::gtest kq_warnings)
  target_compile_definitions(kqpref_x11_test PRIVATE QT_NO_KEYWORDS KQ_PREFERENCE="$<TARGET_FILE:KQInputPreference>")
  add_dependencies(kqpref_x11_test KQInputPreference kqinput)
  set(case KQPrefX11.APlanChosenInTheSkinPaneColoursTheBarAfterTheNextFocus)
  add_test(NAME x11.${case}
    COMMAND xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp"
            dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqpref_x11_test> --gtest_filter=${case})
  set_tests_properties(x11.${case} PROPERTIES LABELS "x11;e2e" TIMEOUT 240 ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan-ibus.supp;FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/platform/fonts.conf;GSETTINGS_BACKEND=keyfile;QT_QPA_PLATFORM=xcb")
endif()

# End to end: the dictionary tab's panes and sheets in the test process on
# the session bus, kqinput on a private IBus offering what they made.
if(KQ_TEST_HOOKS AND TARGET kqinput AND TARGET kqtest_ibus)
  add_executable(kqpref_dict_ibus_test ${CMAKE_CURRENT_LIST_DIR}/KQPrefDictIBusTest.cpp)
  target_link_libraries(kqpref_dict_ibus_test PRIVATE kqplat_qt_test_main kqtest_ibus kqpref_testing kqdictmgr_testing
                        kqplat_qt GTest::gtest kq_warnings)
  target_include_directories(kqpref_dict_ibus_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dictmgr)
  add_dependencies(kqpref_dict_ibus_test kqinput kq_kernel_files kq_haninfo)
  kq_pref_ibus_cases(kqpref_dict_ibus_test
      KQPrefDictIBus.ALocalImportIsOfferedAfterTheNextFocusAndItsDeletionTakesItAway
      KQPrefDictIBus.ClearedAddressesAreNoLongerOfferedAfterTheNextFocus
      KQPrefDictIBus.AnEditorRowAtPositionTwoIsSecondOnThePage
      KQPrefDictIBus.EditingAKeyCellMakesKqinputTakeLettersAsEnglish
      KQPrefDictIBus.AnImportedAssistTableChosenOnTheSheetPicksTheCharacterOfItsLetter)
endif()

# The tour on an X server of its own (2560x1600), every tab and sheet at
# three scales into the build's snapshots folder.
if(KQ_TEST_HOOKS)
  add_executable(kqpref_tour_test ${CMAKE_CURRENT_LIST_DIR}/KQPrefTourTest.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/support/KQPrefProcess.cpp)
  target_include_directories(kqpref_tour_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(kqpref_tour_test PRIVATE kqplat_test_main kqplat_testing kqtest_hosts Qt6::Gui GTest::gtest kq_warnings)
  target_compile_definitions(kqpref_tour_test PRIVATE KQ_PREFERENCE="$<TARGET_FILE:KQInputPreference>"
    KQ_SNAPSHOTS="${CMAKE_BINARY_DIR}/snapshots/preference")
  add_dependencies(kqpref_tour_test KQInputPreference)
  set(case KQPrefTour.EveryTabAndSheetAtThreeScales)
  add_test(NAME x11.${case}
    COMMAND xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp"
            dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqpref_tour_test> --gtest_filter=${case})
  set_tests_properties(x11.${case} PROPERTIES LABELS "x11;e2e" TIMEOUT 300 ENVIRONMENT
    "FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/platform/fonts.conf")
endif()

# The menu entry passes the desktop's own validator.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
add_test(NAME KQPrefMenuEntry.PassesDesktopFileValidate
  COMMAND ${DESKTOP_FILE_VALIDATE} ${KQ_BUNDLE_DIR}/share/applications/kqinput-preference.desktop)
set_tests_properties(KQPrefMenuEntry.PassesDesktopFileValidate PROPERTIES LABELS unit FAIL_REGULAR_EXPRESSION "error|warning")
