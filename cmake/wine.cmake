# The test build: the x86-64 DLL in bin/Plug-Ins, the test host and its tests beside
# it, all run under Wine through CTest. One prefix serves the whole run.
enable_testing()
include(GoogleTest)

set(PEMBLARK_BIN ${CMAKE_BINARY_DIR}/bin)
set(PEMBLARK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix of the test run")
set_target_properties(iTunes_Pemblark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN}/Plug-Ins)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/wine/run-under-wine.sh ${PEMBLARK_WINEPREFIX})

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(pemblark_testhost STATIC
  testhost/dialog_driver.cpp
  testhost/files.cpp
  testhost/host_windows.cpp
  testhost/import_patch.cpp
  testhost/menu_watch.cpp
  testhost/plugin_host.cpp
  testhost/recorders.cpp
)
pemblark_strict(pemblark_testhost)
target_include_directories(pemblark_testhost PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pemblark_testhost PUBLIC user32 gdi32 shell32 comctl32 comdlg32)
target_link_options(pemblark_testhost INTERFACE -static)

add_executable(pemblark_host testhost/demo_main.cpp)
pemblark_strict(pemblark_host)
target_link_libraries(pemblark_host PRIVATE pemblark_testhost)
add_dependencies(pemblark_host iTunes_Pemblark)
set_target_properties(pemblark_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

add_executable(pemblark_screenshots testhost/screenshots_main.cpp)
pemblark_strict(pemblark_screenshots)
target_link_libraries(pemblark_screenshots PRIVATE pemblark_testhost)
add_dependencies(pemblark_screenshots iTunes_Pemblark)
set_target_properties(pemblark_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

add_executable(pemblark_bench EXCLUDE_FROM_ALL testhost/bench_main.cpp)
pemblark_strict(pemblark_bench)
target_link_libraries(pemblark_bench PRIVATE pemblark_testhost)
add_dependencies(pemblark_bench iTunes_Pemblark)
set_target_properties(pemblark_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

set(PEMBLARK_WINE_TEST_SOURCES
  tests/wine/about_dialogs_test.cpp
  tests/wine/attach_test.cpp
  tests/wine/entry_test.cpp
  tests/wine/now_playing_test.cpp
  tests/wine/options_dialog_test.cpp
  tests/wine/popup_menu_test.cpp
  tests/wine/settings_place_test.cpp
  tests/wine/soak_test.cpp
  tests/wine/tray_tooltip_test.cpp
  tests/wine/visual_handler_test.cpp
  tests/wine/window_mode_test.cpp
)
# The soak test cleans its expected texts with the plug-in's own passes.
add_executable(pemblark_wine_tests ${PEMBLARK_WINE_TEST_SOURCES} nowplaying/track_text.cpp)
pemblark_strict(pemblark_wine_tests)
target_link_libraries(pemblark_wine_tests PRIVATE pemblark_testhost GTest::gtest_main)
add_dependencies(pemblark_wine_tests iTunes_Pemblark)
set_target_properties(pemblark_wine_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

# A test-only build of the settings sources, which the DLL keeps internal.
set(PEMBLARK_SETTINGS_TEST_SOURCES tests/wine/settings_file_test.cpp)
add_executable(pemblark_settings_tests
  ${PEMBLARK_SETTINGS_TEST_SOURCES}
  tests/wine/long_program_path_test.cpp
  settings/settings_file.cpp
  settings/settings_model.cpp
  settings/setting_number.cpp
)
pemblark_strict(pemblark_settings_tests)
target_link_libraries(pemblark_settings_tests PRIVATE pemblark_testhost shlwapi GTest::gtest_main)
set_target_properties(pemblark_settings_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

add_test(NAME wine_prefix_ready COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/prefix.sh start ${PEMBLARK_WINEPREFIX})
add_test(NAME wine_prefix_stopped COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/prefix.sh stop ${PEMBLARK_WINEPREFIX})
# Tests that make the Plug-Ins folder unwritable undo it themselves; this undoes it
# after one that crashed, so the next build can write the DLL there.
add_test(NAME plugins_folder_writable_again COMMAND chattr -R -i ${PEMBLARK_BIN}/Plug-Ins)
set_tests_properties(wine_prefix_ready PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine_prefix_stopped plugins_folder_writable_again PROPERTIES FIXTURES_CLEANUP wine_prefix)

gtest_add_tests(TARGET pemblark_wine_tests SOURCES ${PEMBLARK_WINE_TEST_SOURCES}
                WORKING_DIRECTORY ${PEMBLARK_BIN} TEST_LIST PEMBLARK_WINE_TESTS)
gtest_add_tests(TARGET pemblark_settings_tests SOURCES ${PEMBLARK_SETTINGS_TEST_SOURCES}
                WORKING_DIRECTORY ${PEMBLARK_BIN} TEST_LIST PEMBLARK_SETTINGS_TESTS)
add_test(NAME LongProgramPath.SettingsReadDefaultsAndWriteNothing
         COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/run-from-long-path.sh ${CMAKE_BINARY_DIR} ${PEMBLARK_WINEPREFIX}
                 $<TARGET_FILE:pemblark_settings_tests> LongProgramPath.*)
set_tests_properties(${PEMBLARK_WINE_TESTS} ${PEMBLARK_SETTINGS_TESTS} LongProgramPath.SettingsReadDefaultsAndWriteNothing
                     PROPERTIES FIXTURES_REQUIRED wine_prefix RUN_SERIAL TRUE TIMEOUT 120)
