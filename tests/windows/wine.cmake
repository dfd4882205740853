# Windows tests run under Wine: every test program through wine-run (the cross-compiling
# emulator, which CTest puts before each program it runs), with one Wine prefix in the build
# folder and one wineserver kept alive from the first test to the last.
find_program(WINE wine REQUIRED)
find_program(WINESERVER wineserver REQUIRED)
find_program(WINEBOOT wineboot REQUIRED)
set(WINE_PREFIX ${PROJECT_BINARY_DIR}/wine)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
set(WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)

add_test(NAME wine_server_start COMMAND ${WINE_RUN} --start)
add_test(NAME wine_server_stop COMMAND ${WINE_RUN} --stop)
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)

# The game for launch tests: a small Windows program (see fake_game.cpp).
add_executable(fake_game ${CMAKE_CURRENT_LIST_DIR}/fake_game.cpp)
target_link_libraries(fake_game PRIVATE launcher_warnings)

# The headless runner against the demo realm: install, check, repair, launch.
function(add_windows_ctl_test)
  find_program(NODE node REQUIRED)
  find_program(JQ jq REQUIRED)
  add_test(NAME windows_ctl_demo_realm
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ctl_demo_realm.sh ${WINE_RUN} $<TARGET_FILE:duskhollowctl>
                   $<TARGET_FILE:fake_game> ${PROJECT_SOURCE_DIR}/demo/realm/server.mjs)
  run_first(windows_ctl_demo_realm)
  set_tests_properties(windows_ctl_demo_realm PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED wine)
endfunction()
add_windows_ctl_test()

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/webview2 ${PROJECT_BINARY_DIR}/tests/webview2)

# The launcher itself: its program file and the shell's Windows services, under Wine.
function(add_windows_launcher_tests)
  launcher_test(windows_launcher_tests ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/launcher_test.cpp)
  target_link_libraries(windows_launcher_tests PRIVATE launcher_shell shell32)
  target_compile_definitions(windows_launcher_tests PRIVATE DUSKHOLLOW_LAUNCHER_EXE=L"Z:$<TARGET_FILE:duskhollow>")
  add_dependencies(windows_launcher_tests duskhollow)
  # Started without a WebView2 Runtime (Wine has none): a message, a log line, exit code 1.
  add_test(NAME windows_launcher_without_runtime
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/launcher_without_runtime.sh ${WINE_RUN} $<TARGET_FILE:duskhollow>)
  set_tests_properties(windows_launcher_without_runtime PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine)
  # The window with the WebView2 stand-in: the real page in headless Chromium, in a prefix kept
  # in the build folder and on a display of its own.
  find_program(XVFB Xvfb REQUIRED)
  add_test(NAME windows_window
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/window_test.sh ${PROJECT_SOURCE_DIR} ${DUSKHOLLOW_STAND_IN_LAUNCHER}
                   $<TARGET_FILE:duskhollowctl> ${PROJECT_BINARY_DIR}/wine-window)
  run_first(windows_window)
  # Each runs a browser beside the launcher under Wine: one at a time, so two cores keep up.
  set_tests_properties(windows_window PROPERTIES TIMEOUT 600 RESOURCE_LOCK windows_view)
  # A screen smaller than the window: the window and its view scaled down to fit.
  add_test(NAME windows_small_screen
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/small_screen_test.sh ${PROJECT_SOURCE_DIR} ${DUSKHOLLOW_STAND_IN_LAUNCHER}
                   $<TARGET_FILE:duskhollowctl> ${PROJECT_BINARY_DIR}/wine-small-screen)
  set_tests_properties(windows_small_screen PROPERTIES TIMEOUT 300 RESOURCE_LOCK windows_view)
  # The stand-in never goes into a setup program or a package.
  add_test(NAME windows_stand_in_refused
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stand_in_refused.sh ${PROJECT_SOURCE_DIR} ${DUSKHOLLOW_STAND_IN_DIR})
  # A player's first evening in that window, against the demo realm on the built-in site origin.
  add_test(NAME windows_player
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/player_test.sh ${PROJECT_SOURCE_DIR} ${DUSKHOLLOW_STAND_IN_LAUNCHER}
                   $<TARGET_FILE:duskhollowctl> $<TARGET_FILE:fake_game> ${PROJECT_BINARY_DIR}/wine-player ${DUSKHOLLOW_SITE_ORIGIN})
  run_first(windows_player)
  set_tests_properties(windows_player PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 RESOURCE_LOCK "duskhollow_site_origin;windows_view")
  # The launcher's own update from its window: the demo realm's setup program, handed over to.
  add_test(NAME windows_window_update
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/window_update_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
                   ${DUSKHOLLOW_STAND_IN_DIR} ${PROJECT_BINARY_DIR}/wine-window-update ${DUSKHOLLOW_SITE_ORIGIN})
  run_first(windows_window_update)
  set_tests_properties(windows_window_update PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK "duskhollow_site_origin;windows_view")
  # Packaged, published and updated end to end, in a Wine prefix and on a display of its own.
  add_test(NAME windows_update
           COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/update_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/update-test)
  run_first(windows_update)
  set_tests_properties(windows_update PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endfunction()
