# One QtTest program per area. Unit tests run on the offscreen platform with private user folders;
# whole-process tests run under Xvfb through tests/e2e.
function(tav_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ktav_settings Qt5::Test ${T_LIBS})
  # Tests read the module's version from their own file, as the module does from its file.
  tav_stamp_version(${name})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/run-unit $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# Runs a test program under a private X server on the xcb platform, for behaviour that needs a real
# display (cursors, screen geometry, a compositing manager). Each gets its own display number
# range so that parallel runs do not race for one.
set_property(GLOBAL PROPERTY TAV_X11_TEST_DISPLAY 140)
function(tav_add_x11_test name)
  cmake_parse_arguments(T "" "TARGET" "ENV;ARGS" ${ARGN})
  get_property(display GLOBAL PROPERTY TAV_X11_TEST_DISPLAY)
  math(EXPR next "${display} + 10")
  set_property(GLOBAL PROPERTY TAV_X11_TEST_DISPLAY ${next})
  add_test(NAME ${name}
    COMMAND xvfb-run -a -n ${display} -s "-screen 0 1280x800x24"
            env QT_QPA_PLATFORM=xcb ${T_ENV} ${PROJECT_SOURCE_DIR}/tests/run-unit $<TARGET_FILE:${T_TARGET}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
