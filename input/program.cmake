# kqinput: the input method program (an IBus engine) and what it stages.
#   kqinput_app  the program's objects, its delegate, the candidate and tips
#                windows, the input-source registration by name, for the
#                program and in-process tests
if(TARGET kqinput_controller)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_library(kqinput_app STATIC
    ${CMAKE_CURRENT_LIST_DIR}/KQAppDelegate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KQCandWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KQInputApp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KQPanelWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KQTipsView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KQTipsWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KQTools.cpp)
  target_link_libraries(kqinput_app PUBLIC kqinput_controller kqims_ibus kqcommon kqcommon_ui kqplat_qt Qt6::Widgets
                        PRIVATE kq_warnings)

  add_executable(kqinput ${CMAKE_CURRENT_LIST_DIR}/KQInputMain.cpp)
  target_link_libraries(kqinput PRIVATE kqinput_app kqcloud kq_warnings)
  kq_stage_program(kqinput)
endif()

# kqedit: the demo editor (plain Qt; XTest types its scripts).
if(TARGET kqinput_controller)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst x11)
  add_executable(kqedit ${CMAKE_CURRENT_LIST_DIR}/kqedit/KQEditMain.cpp ${CMAKE_CURRENT_LIST_DIR}/kqedit/KQEditScript.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kqedit/KQEditReport.cpp)
  target_link_libraries(kqedit PRIVATE Qt6::Widgets PkgConfig::XTST kq_warnings)
  kq_stage_program(kqedit)
endif()
