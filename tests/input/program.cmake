# The input method program in process (no IBus).
if(TARGET kqinput_app)
  kq_input_test(kqinput_app_test SOURCES KQInputAppTest.cpp KQInputIBusTest.cpp
    LIBS kqinput_app kqinput_controller_testing kqtest_hosts)
endif()

# kqinput as a process: registration and the engine under a private
# ibus-daemon, each case in its own dbus-run-session on a bus that starts
# no installed service on demand.
set(kq_private_bus --config-file=${CMAKE_SOURCE_DIR}/tests/support/private-session-bus.conf)
if(TARGET kqinput AND TARGET kqtest_ibus)
  add_executable(kqinput_process_test KQInputProcessTest.cpp)
  target_link_libraries(kqinput_process_test PRIVATE kqplat_test_main kqtest_ibus kqims_ibus kqcommon GTest::gtest kq_warnings)
  target_compile_definitions(kqinput_process_test PRIVATE KQ_KQINPUT="$<TARGET_FILE:kqinput>"
    KQ_IBUS_CLIENT="$<TARGET_FILE:kq-ibus-client>" KQ_KQSESSION="$<TARGET_FILE:kqsession>"
    KQ_STAGED_PREFIX="${KQ_BUNDLE_DIR}")
  add_dependencies(kqinput_process_test kqinput kq-ibus-client kqsession)
  set(kq_process_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan-ibus.supp"
      "QT_QPA_PLATFORM=offscreen" "GSETTINGS_BACKEND=keyfile")
  foreach(case
      KQInputRegister.WithTheStagedFolderNothingIsWritten
      KQInputRegister.AnEmptyWritableFolderGetsTheComponentAndADaemonOnItServes
      KQInputRegister.AFolderThatCannotBeMadeIsNamedForTheDaemon
      KQInputRegister.ARestartedDaemonFindsTheEngineInTheUsersOwnFolder
      KQInputRegister.OnlyRegisterRegistersHelpAndVersionPrintOthersAreRefused
      KQInputRegister.APreloadThatDoesNotKeepIsReportedAsAFailure
      KQInputRegister.PreloadEnginesGainsTheEngineOnce
      KQInputRegister.WithoutTheBundlesSourcesItSaysNoAndStillExits0
      KQInputRegister.ARunningDaemonWithoutTheEngineIsLeftRunning
      KQInputRegister.TheMenuEntriesAreCopiedOnceOverTwoRuns
      KQInputProcess.TheEngineRegistersItsMenu
      KQInputProcess.WithAFeedbackAddressTheMenuOffersFeedback
      KQInputProcess.ASecondCopyOnTheSameBusExits0WhileTheFirstServesOn
      KQInputProcess.WithoutABusOrWithoutTheGLibLoopItExits1
      KQInputProcess.SigtermEndsItCleanly
      KQInputProcess.TheDaemonsExitEndsItCleanly
      KQInputProcess.StoppingTheDaemonWaitsForTheEngineItStarted
      KQInputProcess.SelectingThePinyinModeInAnotherProcessSwitchesIBus
      KQInputTyping.NihaoGivesPreeditsThenTheCommit
      KQInputTyping.TheChosenKeyboardLayoutTypesItsLetters
      KQInputTyping.TheUSLayoutLeavesKeysAsTheyCome
      KQInputTyping.FocusingAnotherContextDropsTheFirstsComposition
      KQInputTyping.ASilentModeClientStartsInEnglish
      KQInputTyping.AResetDropsTheCompositionWithoutACommit
      KQInputTyping.AShiftTapSwitchesToEnglishShiftHeldDoesNot
      KQInputTyping.WhatWasLearnedIsSavedAtSigterm
      KQInputTyping.WhatWasLearnedIsSavedAtSigint
      KQInputTyping.WhatWasLearnedIsSavedAtSighup
      KQInputTyping.WhatWasLearnedIsSavedWhenTheDaemonExits
      KQInputTyping.WhatWasLearnedIsSavedWhenTheXServerGoes
      KQInputTyping.ComingBackFromAnotherEngineReadsTheStartUpChoicesAgainOnce
      KQInputTyping.UnderWaylandThePanelGetsThePageAndTheTips)
    add_test(NAME ibus.${case} COMMAND dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqinput_process_test> --gtest_filter=${case})
    set_tests_properties(ibus.${case} PROPERTIES LABELS "bus;e2e" TIMEOUT 180 ENVIRONMENT "${kq_process_env}")
  endforeach()
  # It may wait for the machine's package test to give the system's IBus folders back.
  set_tests_properties(ibus.KQInputRegister.ARestartedDaemonFindsTheEngineInTheUsersOwnFolder PROPERTIES TIMEOUT 600)
endif()

# The program's notices on a private session bus (QT: DBusNotify needs the loop).
if(TARGET kqinput_app)
  add_executable(kqinput_bus_test KQInputBusTest.cpp)
  target_link_libraries(kqinput_bus_test PRIVATE kqplat_qt_test_main kqinput_app kqinput_controller_testing
                        kqtest_hosts GTest::gtest kq_warnings)
  add_test(NAME bus.KQInputBus.PreferenceBitsFromGdbus
    COMMAND dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqinput_bus_test>
            --gtest_filter=KQInputBus.PreferenceBitsFromGdbusAreAppliedOnceAtTheNextActivation)
  set_tests_properties(bus.KQInputBus.PreferenceBitsFromGdbus PROPERTIES LABELS bus TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# The candidate and tips windows, offscreen.
if(TARGET kqinput_app)
  kq_platform_test(kqinput_windows_test QT SOURCES KQWindowsTest.cpp LIBS kqinput_app)
endif()

# On an X server of each case's own (xvfb-run), with a private bus and
# ibus-daemon: the bar on screen, kqedit, the main job.
if(TARGET kqedit AND TARGET kqtest_ibus)
  add_executable(kqinput_x11_test KQX11Test.cpp)
  target_link_libraries(kqinput_x11_test PRIVATE kqplat_qt_test_main kqtest_ibus GTest::gtest kq_warnings)
  target_compile_definitions(kqinput_x11_test PRIVATE QT_NO_KEYWORDS)
  target_compile_definitions(kqinput_x11_test PRIVATE KQ_KQEDIT="$<TARGET_FILE:kqedit>"
    KQ_RUN_MAIN="${CMAKE_SOURCE_DIR}/scripts/run-main" KQ_STAGED_PREFIX="${KQ_BUNDLE_DIR}")
  add_dependencies(kqinput_x11_test kqinput kqedit)
  foreach(case
      KQX11.TheBarSitsAboveACaretNearTheBottomAndBelowOneInTheMiddle
      KQX11.ClickingIntoTheTextKeepsTheMarkedTextOnce)
    add_test(NAME x11.${case}
      COMMAND xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp"
              dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqinput_x11_test> --gtest_filter=${case})
    set_tests_properties(x11.${case} PROPERTIES LABELS "x11;e2e" TIMEOUT 240
      ENVIRONMENT "${kq_process_env};QT_QPA_PLATFORM=xcb")
  endforeach()
  # The main job makes its own X server and session; the test only reads.
  add_test(NAME x11.KQX11.TheMainJobTypesTheDemoAndTakesItsPictures
    COMMAND $<TARGET_FILE:kqinput_x11_test> --gtest_filter=KQX11.TheMainJobTypesTheDemoAndTakesItsPictures)
  set_tests_properties(x11.KQX11.TheMainJobTypesTheDemoAndTakesItsPictures PROPERTIES LABELS "x11;e2e" TIMEOUT 360
    ENVIRONMENT "${kq_process_env}")
endif()

# The bar in the program: the real windows offscreen, the cloud client
# against the local cloud host, the chosen skin.
if(TARGET kqinput_app AND TARGET kqtest_cloudhost)
  kq_platform_test(kqinput_bar_test QT SOURCES KQBarInProgramTest.cpp LIBS kqinput_app kqcloud kqtest_cloudhost)
endif()

# Learning under attack (kills, two learners, a full disk, a read-only
# folder, strange files), each case in its own dbus-run-session; the full
# disk in a mount namespace of its own, so its tmpfs goes with it. The kill
# loops run 10 rounds here; KQTEST_KILLS=100 runs the full count.
if(TARGET kqinput AND TARGET kqtest_ibus AND TARGET kq-fake-notifyd)
  set(KQ_DEVSET_FOR_LEARNING "/work/shared/bench/devset.tsv" CACHE FILEPATH
      "dev set (keys<TAB>text per line) whose lines the learning tests type; the test set stands in without it")
  add_executable(kqlearning_process_test KQLearningProcessTest.cpp)
  target_link_libraries(kqlearning_process_test PRIVATE kqplat_test_main kqtest_ibus GTest::gtest kq_warnings)
  target_compile_definitions(kqlearning_process_test PRIVATE KQ_KQINPUT="$<TARGET_FILE:kqinput>"
    KQ_IBUS_CLIENT="$<TARGET_FILE:kq-ibus-client>" KQ_KQSESSION="$<TARGET_FILE:kqsession>"
    KQ_KQCONVERT="$<TARGET_FILE:kqconvert>" KQ_FAKE_NOTIFYD="$<TARGET_FILE:kq-fake-notifyd>"
    KQ_STAGED_PREFIX="${KQ_BUNDLE_DIR}" KQ_DEVSET="${KQ_DEVSET_FOR_LEARNING}"
    KQ_TESTSET="${CMAKE_SOURCE_DIR}/data/testset/sentences.tsv")
  add_dependencies(kqlearning_process_test kqinput kq-ibus-client kqsession kqconvert kq-fake-notifyd)
  foreach(case
      KQLearningProcess.AKillLosesAtMostTheLastPause
      KQLearningProcess.ACommitOfTextAndKeysTeachesNoPhrase
      KQLearningProcess.TwoInputMethodsOnOneFolderLoseNothingTheFirstEndingFirst
      KQLearningProcess.TwoInputMethodsOnOneFolderLoseNothingTheSecondEndingFirst
      KQLearningProcess.TheSessionBesideTheInputMethodLosesNothingEndingLast
      KQLearningProcess.TheSessionBesideTheInputMethodLosesNothingEndingFirst
      KQLearningProcess.AReadOnlyFolderIsToldOnceAndLosesNothing
      KQLearningProcess.FifosAtTheUserFilesPathsDoNotHang
      KQLearningProcess.FoldersAtTheUserFilesPathsDoNotHang
      KQLearningProcess.SocketsAtTheUserFilesPathsDoNotHang)
    add_test(NAME ibus.${case} COMMAND dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqlearning_process_test> --gtest_filter=${case})
    set_tests_properties(ibus.${case} PROPERTIES LABELS "bus;e2e" TIMEOUT 300 ENVIRONMENT "${kq_process_env}")
  endforeach()
  set(case KQLearningProcess.AFullDiskIsToldOnceAndLosesNothing)
  add_test(NAME ibus.${case} COMMAND unshare --mount --propagation private
           dbus-run-session ${kq_private_bus} -- $<TARGET_FILE:kqlearning_process_test> --gtest_filter=${case})
  set_tests_properties(ibus.${case} PROPERTIES LABELS "bus;e2e" TIMEOUT 300 ENVIRONMENT "${kq_process_env}")
endif()
