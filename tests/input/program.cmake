# The input method program in process (no IBus).
if(TARGET kqinput_app)
  kq_input_test(kqinput_app_test SOURCES KQInputAppTest.cpp LIBS kqinput_app kqinput_controller_testing kqtest_hosts)
endif()

# kqinput as a process: registration and the engine under a private
# ibus-daemon, each case in its own dbus-run-session.
if(TARGET kqinput AND TARGET kqtest_ibus)
  add_executable(kqinput_process_test KQInputProcessTest.cpp)
  target_link_libraries(kqinput_process_test PRIVATE kqplat_test_main kqtest_ibus kqims_ibus GTest::gtest kq_warnings)
  target_compile_definitions(kqinput_process_test PRIVATE KQ_KQINPUT="$<TARGET_FILE:kqinput>"
    KQ_STAGED_PREFIX="${KQ_BUNDLE_DIR}")
  add_dependencies(kqinput_process_test kqinput)
  set(kq_process_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan-ibus.supp"
      "QT_QPA_PLATFORM=offscreen" "GSETTINGS_BACKEND=keyfile")
  foreach(case
      KQInputRegister.WithTheStagedFolderNothingIsWritten
      KQInputRegister.AnEmptyWritableFolderGetsTheComponentAndADaemonOnItServes
      KQInputRegister.AFolderThatCannotBeMadeIsNamedForTheDaemon
      KQInputRegister.PreloadEnginesGainsTheEngineOnce
      KQInputRegister.WithoutTheBundlesSourcesItSaysNoAndStillExits0
      KQInputRegister.ARunningDaemonWithoutTheEngineIsLeftRunning
      KQInputProcess.TheEngineRegistersItsMenu
      KQInputProcess.ASecondCopyOnTheSameBusExits0WhileTheFirstServesOn
      KQInputProcess.WithoutABusOrWithoutTheGLibLoopItExits1
      KQInputProcess.SigtermEndsItCleanly
      KQInputProcess.TheDaemonsExitEndsItCleanly)
    add_test(NAME ibus.${case} COMMAND dbus-run-session -- $<TARGET_FILE:kqinput_process_test> --gtest_filter=${case})
    set_tests_properties(ibus.${case} PROPERTIES LABELS "bus;e2e" TIMEOUT 180 ENVIRONMENT "${kq_process_env}")
  endforeach()
endif()
