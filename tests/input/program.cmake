# The input method program in process (no IBus).
if(TARGET kqinput_app)
  kq_input_test(kqinput_app_test SOURCES KQInputAppTest.cpp LIBS kqinput_app kqinput_controller_testing kqtest_hosts)
endif()
