# The test builds: the DLL in bin/Plug-Ins, the test host and its tests beside it.
# wine:   x86-64, the DLL built from the sources, run under Wine here through CTest;
#         one prefix serves the whole run.
# wine32: 32-bit, the product DLL itself, the whole suite run in one boot of the
#         emulated guest; CTest then reads each test's result from the guest's report.
enable_testing()
include(GoogleTest)

set(PEMBLARK_BIN ${CMAKE_BINARY_DIR}/bin)
if(PEMBLARK_BUILD STREQUAL "wine32")
  set(PEMBLARK_PRODUCT_DLL "${CMAKE_SOURCE_DIR}/build/product/iTunes_Pemblark.dll"
      CACHE FILEPATH "The product DLL, which the 32-bit stage tests")
  set(PEMBLARK_GUEST_CACHE "$ENV{HOME}/.cache/pemblark/guest"
      CACHE PATH "Where the emulated guest is kept between runs (outside the source tree)")
  set(PEMBLARK_GUEST_RUN ${CMAKE_BINARY_DIR}/guest-run)
  add_custom_command(OUTPUT ${PEMBLARK_BIN}/Plug-Ins/iTunes_Pemblark.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${PEMBLARK_PRODUCT_DLL} ${PEMBLARK_BIN}/Plug-Ins/iTunes_Pemblark.dll
    DEPENDS ${PEMBLARK_PRODUCT_DLL}
    COMMENT "The product DLL, copied for the 32-bit stage")
  add_custom_target(pemblark_plugin_under_test ALL DEPENDS ${PEMBLARK_BIN}/Plug-Ins/iTunes_Pemblark.dll)
  # The release's setup program, beside the product DLL, likewise copied.
  get_filename_component(product_dir ${PEMBLARK_PRODUCT_DLL} DIRECTORY)
  add_custom_command(OUTPUT ${PEMBLARK_BIN}/setup/${PEMBLARK_SETUP_NAME}
    COMMAND ${CMAKE_COMMAND} -E copy ${product_dir}/${PEMBLARK_SETUP_NAME} ${PEMBLARK_BIN}/setup/${PEMBLARK_SETUP_NAME}
    DEPENDS ${product_dir}/${PEMBLARK_SETUP_NAME}
    COMMENT "The product setup program, copied for the 32-bit stage")
  add_custom_target(pemblark_setup_under_test ALL DEPENDS ${PEMBLARK_BIN}/setup/${PEMBLARK_SETUP_NAME})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/guest/guest-result.sh ${PEMBLARK_GUEST_RUN})
else()
  set(PEMBLARK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix of the test run")
  set_target_properties(iTunes_Pemblark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN}/Plug-Ins)
  add_custom_target(pemblark_plugin_under_test DEPENDS iTunes_Pemblark)
  # The same setup script around the x86-64 DLL, as a 64-bit program that runs here.
  include(cmake/setup.cmake)
  pemblark_setup_program(pemblark_setup_under_test $<TARGET_FILE:iTunes_Pemblark> amd64-unicode
                         ${PEMBLARK_BIN}/setup/${PEMBLARK_SETUP_NAME})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/wine/run-under-wine.sh ${PEMBLARK_WINEPREFIX})
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(pemblark_testhost STATIC
  testhost/dialog_driver.cpp
  testhost/fake_discord.cpp
  testhost/files.cpp
  testhost/heap_watch.cpp
  testhost/host_windows.cpp
  testhost/import_patch.cpp
  testhost/menu_watch.cpp
  testhost/overlay_client.cpp
  testhost/plugin_host.cpp
  testhost/recorders.cpp
  testhost/setup_driver.cpp
  testhost/window_picture.cpp
)
pemblark_strict(pemblark_testhost)
target_include_directories(pemblark_testhost PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pemblark_testhost PUBLIC pemblark_core user32 gdi32 shell32 comctl32 comdlg32 ws2_32 ntdll)
target_link_options(pemblark_testhost INTERFACE -static)

add_executable(pemblark_host testhost/demo_main.cpp)
pemblark_strict(pemblark_host)
target_link_libraries(pemblark_host PRIVATE pemblark_testhost)
add_dependencies(pemblark_host pemblark_plugin_under_test)
set_target_properties(pemblark_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

add_executable(pemblark_screenshots testhost/screenshots_main.cpp)
pemblark_strict(pemblark_screenshots)
target_link_libraries(pemblark_screenshots PRIVATE pemblark_testhost)
add_dependencies(pemblark_screenshots pemblark_plugin_under_test)
set_target_properties(pemblark_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

add_executable(pemblark_setup_screens testhost/setup_screens_main.cpp)
pemblark_strict(pemblark_setup_screens)
target_compile_definitions(pemblark_setup_screens PRIVATE PEMBLARK_SETUP_NAME="${PEMBLARK_SETUP_NAME}")
target_link_libraries(pemblark_setup_screens PRIVATE pemblark_testhost)
add_dependencies(pemblark_setup_screens pemblark_setup_under_test pemblark_fake_players)
set_target_properties(pemblark_setup_screens PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

# Holds Wine's desktop for a whole test run (started by the prefix's start).
add_executable(pemblark_desktop_keeper testhost/desktop_keeper_main.cpp)
pemblark_strict(pemblark_desktop_keeper)
target_link_options(pemblark_desktop_keeper PRIVATE -static)
set_target_properties(pemblark_desktop_keeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

# The player driven from standard input, for the browser test of the overlay.
add_executable(pemblark_overlay_host testhost/overlay_host_main.cpp overlay/overlay_page.cpp)
pemblark_strict(pemblark_overlay_host)
target_link_libraries(pemblark_overlay_host PRIVATE pemblark_testhost)
add_dependencies(pemblark_overlay_host pemblark_plugin_under_test)
set_target_properties(pemblark_overlay_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

add_executable(pemblark_bench EXCLUDE_FROM_ALL testhost/bench_main.cpp)
pemblark_strict(pemblark_bench)
target_link_libraries(pemblark_bench PRIVATE pemblark_testhost)
add_dependencies(pemblark_bench pemblark_plugin_under_test)
set_target_properties(pemblark_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

set(PEMBLARK_WINE_TEST_SOURCES
  tests/wine/about_dialogs_test.cpp
  tests/wine/attach_test.cpp
  tests/wine/code_page_test.cpp
  tests/wine/entry_test.cpp
  tests/wine/now_playing_test.cpp
  tests/wine/options_dialog_test.cpp
  tests/wine/outputs_dialog_test.cpp
  tests/wine/outputs_test.cpp
  tests/wine/overlay_dialog_test.cpp
  tests/wine/overlay_server_test.cpp
  tests/wine/popup_menu_test.cpp
  tests/wine/settings_place_test.cpp
  tests/wine/soak_test.cpp
  tests/wine/tray_tooltip_test.cpp
  tests/wine/visual_handler_test.cpp
  tests/wine/window_mode_test.cpp
)
# Discord's pipe names are global to Wine: the tests with a fake Discord, and those that
# turn the track in Discord on (which then looks for Discord's pipes), take turns.
set(PEMBLARK_DISCORD_TEST_SOURCES tests/wine/discord_dialog_test.cpp tests/wine/discord_presence_test.cpp)
add_executable(pemblark_wine_tests ${PEMBLARK_WINE_TEST_SOURCES} ${PEMBLARK_DISCORD_TEST_SOURCES}
               tests/wine/dialog_left_open.cpp)
pemblark_strict(pemblark_wine_tests)
target_link_libraries(pemblark_wine_tests PRIVATE pemblark_testhost GTest::gtest_main)
add_dependencies(pemblark_wine_tests pemblark_plugin_under_test)
set_target_properties(pemblark_wine_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

# A test-only build of the settings sources, which the DLL keeps internal.
set(PEMBLARK_SETTINGS_TEST_SOURCES tests/wine/settings_file_test.cpp)
add_executable(pemblark_settings_tests
  ${PEMBLARK_SETTINGS_TEST_SOURCES}
  tests/wine/long_program_path_test.cpp
  platform/ansi_code_page.cpp
  platform/new_file.cpp
  platform/random_key_win32.cpp
  settings/settings_file.cpp
  settings/settings_model.cpp
  settings/setting_number.cpp
)
pemblark_strict(pemblark_settings_tests)
target_link_libraries(pemblark_settings_tests PRIVATE pemblark_testhost shlwapi bcrypt GTest::gtest_main)
set_target_properties(pemblark_settings_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

# The setup tests' stand-ins for the player's program: one for each kind of Windows
# program, told apart by the setup from their headers alone.
foreach(machine i686 x86_64)
  find_program(PEMBLARK_${machine}_CC ${machine}-w64-mingw32-gcc REQUIRED)
  set(fake_player ${PEMBLARK_BIN}/players/fake_player_${machine}.exe)
  add_custom_command(OUTPUT ${fake_player}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PEMBLARK_BIN}/players
    COMMAND ${PEMBLARK_${machine}_CC} -Wall -Wextra -Werror -Os -s -mwindows
            -o ${fake_player} ${CMAKE_SOURCE_DIR}/tests/setup/fake_player.c
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/setup/fake_player.c
    COMMENT "Building the fake player for ${machine}")
  list(APPEND PEMBLARK_FAKE_PLAYERS ${fake_player})
endforeach()
add_custom_target(pemblark_fake_players ALL DEPENDS ${PEMBLARK_FAKE_PLAYERS})

# Where the test programs run, for the tests' expected paths: the guest's init mounts
# the 32-bit stage's test disk at /test.
if(PEMBLARK_BUILD STREQUAL "wine32")
  set(PEMBLARK_TEST_PROGRAM_FOLDER /test/bin)
else()
  file(REAL_PATH ${PEMBLARK_BIN} PEMBLARK_TEST_PROGRAM_FOLDER)
endif()
target_compile_definitions(pemblark_wine_tests PRIVATE PEMBLARK_TEST_PROGRAM_FOLDER="${PEMBLARK_TEST_PROGRAM_FOLDER}")
target_compile_definitions(pemblark_settings_tests PRIVATE
                           PEMBLARK_TEST_PROGRAM_FOLDER="${PEMBLARK_TEST_PROGRAM_FOLDER}")

set(PEMBLARK_SETUP_TEST_SOURCES tests/setup/setup_test.cpp)
add_executable(pemblark_setup_tests ${PEMBLARK_SETUP_TEST_SOURCES})
pemblark_strict(pemblark_setup_tests)
target_compile_definitions(pemblark_setup_tests PRIVATE PEMBLARK_SETUP_NAME="${PEMBLARK_SETUP_NAME}")
target_link_libraries(pemblark_setup_tests PRIVATE pemblark_testhost GTest::gtest_main)
add_dependencies(pemblark_setup_tests pemblark_plugin_under_test pemblark_setup_under_test pemblark_fake_players)
set_target_properties(pemblark_setup_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})

gtest_add_tests(TARGET pemblark_wine_tests SOURCES ${PEMBLARK_WINE_TEST_SOURCES}
                WORKING_DIRECTORY ${PEMBLARK_BIN} TEST_LIST PEMBLARK_WINE_TESTS)
gtest_add_tests(TARGET pemblark_wine_tests SOURCES ${PEMBLARK_DISCORD_TEST_SOURCES}
                WORKING_DIRECTORY ${PEMBLARK_BIN} TEST_LIST PEMBLARK_DISCORD_TESTS)
list(APPEND PEMBLARK_WINE_TESTS ${PEMBLARK_DISCORD_TESTS})
gtest_add_tests(TARGET pemblark_settings_tests SOURCES ${PEMBLARK_SETTINGS_TEST_SOURCES}
                WORKING_DIRECTORY ${PEMBLARK_BIN} TEST_LIST PEMBLARK_SETTINGS_TESTS)
gtest_add_tests(TARGET pemblark_setup_tests SOURCES ${PEMBLARK_SETUP_TEST_SOURCES}
                WORKING_DIRECTORY ${PEMBLARK_BIN} TEST_LIST PEMBLARK_SETUP_TESTS)
set(PEMBLARK_LONG_PATH_TEST LongProgramPath.SettingsReadDefaultsAndWriteNothing)

if(PEMBLARK_BUILD STREQUAL "wine32")
  # One boot of the guest runs every test (each in a program of its own, as here);
  # the tests below only read its report.
  add_test(NAME guest_stage_32bit
           COMMAND ${CMAKE_SOURCE_DIR}/tests/guest/run-guest-stage.sh ${PEMBLARK_BIN} ${PEMBLARK_GUEST_CACHE}
                   ${PEMBLARK_GUEST_RUN})
  set_tests_properties(guest_stage_32bit PROPERTIES FIXTURES_SETUP guest TIMEOUT 5400)
  add_test(NAME ${PEMBLARK_LONG_PATH_TEST}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/guest/guest-result.sh ${PEMBLARK_GUEST_RUN}
                   --gtest_filter=${PEMBLARK_LONG_PATH_TEST})
  set_tests_properties(${PEMBLARK_WINE_TESTS} ${PEMBLARK_SETTINGS_TESTS} ${PEMBLARK_SETUP_TESTS}
                       ${PEMBLARK_LONG_PATH_TEST} PROPERTIES FIXTURES_REQUIRED guest TIMEOUT 60)
  return()
endif()

add_test(NAME wine_prefix_ready COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/prefix.sh start ${PEMBLARK_WINEPREFIX}
                                        $<TARGET_FILE:pemblark_desktop_keeper>)
add_test(NAME wine_prefix_stopped COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/prefix.sh stop ${PEMBLARK_WINEPREFIX})
# Tests that make a folder unwritable (the Plug-Ins folder, or a player's folder of
# the setup tests) undo it themselves; this undoes it after one that crashed, so the
# next build and run can write there.
add_test(NAME plugins_folder_writable_again COMMAND chattr -R -i ${PEMBLARK_BIN})
set_tests_properties(wine_prefix_ready PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine_prefix_stopped plugins_folder_writable_again PROPERTIES FIXTURES_CLEANUP wine_prefix)

add_test(NAME ${PEMBLARK_LONG_PATH_TEST}
         COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/run-from-long-path.sh ${CMAKE_BINARY_DIR} ${PEMBLARK_WINEPREFIX}
                 $<TARGET_FILE:pemblark_settings_tests> LongProgramPath.*)
set_tests_properties(${PEMBLARK_WINE_TESTS} ${PEMBLARK_SETTINGS_TESTS} ${PEMBLARK_LONG_PATH_TEST}
                     PROPERTIES FIXTURES_REQUIRED wine_prefix RUN_SERIAL TRUE TIMEOUT 120)
# The soak's twenty thousand messages take about a minute alone and more on a machine
# busy with other work; the limit is there for a hang, not for its pace.
set_tests_properties(SoakTest.RandomPlayerTrafficWithReloads PROPERTIES TIMEOUT 300)
set_tests_properties(${PEMBLARK_DISCORD_TESTS} PROPERTIES RESOURCE_LOCK discord_pipes)
# Each runs the setup program several times over.
set_tests_properties(${PEMBLARK_SETUP_TESTS} PROPERTIES FIXTURES_REQUIRED wine_prefix RUN_SERIAL TRUE TIMEOUT 600)

# The fault sweep: each place in the plug-in that calls a failable import made to fail,
# one call per run, each run a process of its own, several at once, the overlay's server
# on (a port for each worker: 45300 on). x86-64 only (its wrappers take that one calling
# convention); it takes about 90 s here, 145 s on two cores.
add_executable(pemblark_fault_sweep tests/wine/fault_sweep.cpp testhost/fault_injector.cpp)
pemblark_strict(pemblark_fault_sweep)
target_link_libraries(pemblark_fault_sweep PRIVATE pemblark_testhost)
add_dependencies(pemblark_fault_sweep pemblark_plugin_under_test)
set_target_properties(pemblark_fault_sweep PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PEMBLARK_BIN})
add_test(NAME fault_sweep COMMAND pemblark_fault_sweep Z:${CMAKE_SOURCE_DIR}/tests/wine/fault_sweep_known.txt
         WORKING_DIRECTORY ${PEMBLARK_BIN})
set_tests_properties(fault_sweep PROPERTIES FIXTURES_REQUIRED wine_prefix RUN_SERIAL TRUE TIMEOUT 900)

# The overlay in a real browser: Debian's Chromium, driven by a Node script through
# puppeteer-core (installed by scripts/bootstrap.sh), against the plug-in in the test
# host. It takes the README's picture of the page too, here into the build folder
# (scripts/screenshots.sh into docs/). x86-64 only: the guest has no browser.
find_program(PEMBLARK_NODE NAMES node nodejs REQUIRED)
add_test(NAME overlay_in_browser
         COMMAND ${PEMBLARK_NODE} ${CMAKE_SOURCE_DIR}/tests/browser/overlay_browser_test.js
                 --host $<TARGET_FILE:pemblark_overlay_host> --prefix ${PEMBLARK_WINEPREFIX} --port 45241
                 --picture ${CMAKE_BINARY_DIR}/browser/overlay.png)
set_tests_properties(overlay_in_browser PROPERTIES FIXTURES_REQUIRED wine_prefix RUN_SERIAL TRUE TIMEOUT 180)
