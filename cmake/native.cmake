# The portable core on Linux, under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the file check of the product DLL.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

set(PEMBLARK_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_library(pemblark_core_native STATIC
  nowplaying/output_bytes.cpp
  nowplaying/output_template.cpp
  nowplaying/track_text.cpp
  overlay/http_request.cpp
  overlay/http_response.cpp
  overlay/now_state.cpp
  overlay/overlay_page.cpp
  overlay/play_history.cpp
  platform/ansi_code_page.cpp
  presence/discord_frame.cpp
  presence/discord_json.cpp
  presence/discord_schedule.cpp
  presence/discord_lines.cpp
  settings/mode_options.cpp
  settings/setting_number.cpp
  settings/settings_model.cpp
  window/window_mode.cpp
)
pemblark_strict(pemblark_core_native)
target_compile_options(pemblark_core_native PRIVATE ${PEMBLARK_SANITIZERS})
target_link_libraries(pemblark_core_native PUBLIC pemblark_core)

add_executable(pemblark_native_tests
  tests/native/host_codes_test.cpp
  tests/native/http_request_test.cpp
  tests/native/http_response_test.cpp
  tests/native/now_state_test.cpp
  tests/native/overlay_page_test.cpp
  tests/native/play_history_test.cpp
  tests/native/output_bytes_test.cpp
  tests/native/output_template_test.cpp
  tests/native/track_text_test.cpp
  tests/native/setting_number_test.cpp
  tests/native/mode_options_test.cpp
  tests/native/window_mode_test.cpp
  tests/native/multibyte_code_pages_test.cpp
  tests/native/track_text_multibyte_test.cpp
  tests/native/output_multibyte_test.cpp
  tests/native/now_state_multibyte_test.cpp
  tests/native/discord_frame_test.cpp
  tests/native/discord_json_test.cpp
  tests/native/discord_schedule_test.cpp
  tests/native/discord_lines_test.cpp
)
pemblark_strict(pemblark_native_tests)
target_compile_options(pemblark_native_tests PRIVATE ${PEMBLARK_SANITIZERS})
target_link_options(pemblark_native_tests PRIVATE ${PEMBLARK_SANITIZERS})
target_link_libraries(pemblark_native_tests PRIVATE pemblark_core_native GTest::gtest_main)
gtest_discover_tests(pemblark_native_tests)

# The overlay page's script under Node, against a stand-in for the browser.
add_executable(pemblark_overlay_page_print tests/native/overlay_page_print.cpp)
pemblark_strict(pemblark_overlay_page_print)
target_link_libraries(pemblark_overlay_page_print PRIVATE pemblark_core_native)
target_link_options(pemblark_overlay_page_print PRIVATE ${PEMBLARK_SANITIZERS})
find_program(PEMBLARK_NODE NAMES node nodejs REQUIRED)
add_test(NAME overlay_page_script
         COMMAND ${PEMBLARK_NODE} ${CMAKE_SOURCE_DIR}/tests/native/overlay_page_script_test.js
                 $<TARGET_FILE:pemblark_overlay_page_print>)

set(PEMBLARK_PRODUCT_DLL "${CMAKE_SOURCE_DIR}/build/product/iTunes_Pemblark.dll"
    CACHE FILEPATH "The 32-bit DLL that the file check inspects")
add_test(NAME dll_file_check
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/dll_file_check.py ${PEMBLARK_PRODUCT_DLL}
                 ${PROJECT_VERSION})
# What states the version (install text, README, setup program, About banner) against
# the project's version.
get_filename_component(PEMBLARK_PRODUCT_DIR ${PEMBLARK_PRODUCT_DLL} DIRECTORY)
# The folders' includes against the layers that docs/architecture.md draws.
add_test(NAME layers_point_one_way COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/layers_check.py ${CMAKE_SOURCE_DIR})
add_test(NAME version_in_one_place
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/version_check.py ${CMAKE_SOURCE_DIR}
                 ${PEMBLARK_PRODUCT_DIR}/${PEMBLARK_SETUP_NAME})

# The text passes, the now-playing file's template, the outputs' bytes, Discord's lines,
# frames and JSON, and the overlay's requests, state and history under libFuzzer
# (clang), with AddressSanitizer and UndefinedBehaviorSanitizer; a short run of each is
# part of the tests, over the seeds kept in tests/fuzz/corpus/<name>.
find_program(PEMBLARK_CLANGXX NAMES clang++ clang++-14 REQUIRED)
set(PEMBLARK_FUZZ_SECONDS 20 CACHE STRING "How long the test run fuzzes each target")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
function(pemblark_fuzz_target name)
  set(fuzzer ${CMAKE_BINARY_DIR}/fuzz/${name}_fuzz)
  set(sources ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}_fuzz.cpp)
  foreach(source ${ARGN})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${source})
  endforeach()
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${PEMBLARK_CLANGXX} -std=c++17 -g -O1 -Wall -Wextra -Werror
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -I${CMAKE_SOURCE_DIR} ${sources} -o ${fuzzer}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/nowplaying/track_text.h ${CMAKE_SOURCE_DIR}/nowplaying/output_template.h
            ${CMAKE_SOURCE_DIR}/nowplaying/output_bytes.h ${CMAKE_SOURCE_DIR}/platform/ansi_code_page.h
            ${CMAKE_SOURCE_DIR}/settings/settings_model.h ${CMAKE_SOURCE_DIR}/tests/native/windows1252.h
            ${CMAKE_SOURCE_DIR}/tests/native/multibyte_code_pages.h
            ${CMAKE_SOURCE_DIR}/platform/byte_writer.h ${CMAKE_SOURCE_DIR}/overlay/http_request.h
            ${CMAKE_SOURCE_DIR}/overlay/http_response.h ${CMAKE_SOURCE_DIR}/overlay/now_state.h
            ${CMAKE_SOURCE_DIR}/overlay/overlay_page.h ${CMAKE_SOURCE_DIR}/overlay/play_history.h
            ${CMAKE_SOURCE_DIR}/presence/discord_frame.h ${CMAKE_SOURCE_DIR}/presence/discord_json.h
            ${CMAKE_SOURCE_DIR}/presence/discord_lines.h
    COMMENT "Building the fuzz target ${name}")
  add_custom_target(${name}_fuzz_target ALL DEPENDS ${fuzzer})
  add_test(NAME ${name}_fuzz
           COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzz.sh ${fuzzer}
                   ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name} ${PEMBLARK_FUZZ_SECONDS})
endfunction()
pemblark_fuzz_target(track_text nowplaying/track_text.cpp platform/ansi_code_page.cpp)
pemblark_fuzz_target(output_template nowplaying/output_template.cpp nowplaying/output_bytes.cpp
                     settings/settings_model.cpp platform/ansi_code_page.cpp)
pemblark_fuzz_target(output_bytes nowplaying/output_template.cpp nowplaying/output_bytes.cpp
                     settings/settings_model.cpp platform/ansi_code_page.cpp)
pemblark_fuzz_target(discord_lines presence/discord_lines.cpp nowplaying/output_template.cpp
                     settings/settings_model.cpp platform/ansi_code_page.cpp)
pemblark_fuzz_target(overlay overlay/http_request.cpp overlay/http_response.cpp overlay/now_state.cpp nowplaying/output_template.cpp
                     overlay/overlay_page.cpp overlay/play_history.cpp platform/ansi_code_page.cpp)
pemblark_fuzz_target(discord presence/discord_frame.cpp presence/discord_json.cpp platform/ansi_code_page.cpp)

# The text passes against copying the same bytes (Google Benchmark), optimised and
# without sanitizers; run by scripts/bench.sh, not by the tests.
find_package(benchmark REQUIRED)
add_executable(pemblark_text_bench EXCLUDE_FROM_ALL tests/bench/track_text_bench.cpp nowplaying/track_text.cpp
               platform/ansi_code_page.cpp)
pemblark_strict(pemblark_text_bench)
target_compile_options(pemblark_text_bench PRIVATE -O2)
target_link_libraries(pemblark_text_bench PRIVATE pemblark_core benchmark::benchmark)
