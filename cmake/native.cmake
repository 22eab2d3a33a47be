# The portable core on Linux, under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the file check of the product DLL.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

set(PEMBLARK_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_library(pemblark_core_native STATIC
  nowplaying/track_text.cpp
  settings/setting_number.cpp
  settings/settings_model.cpp
  window/window_mode.cpp
)
pemblark_strict(pemblark_core_native)
target_compile_options(pemblark_core_native PRIVATE ${PEMBLARK_SANITIZERS})
target_link_libraries(pemblark_core_native PUBLIC pemblark_core)

add_executable(pemblark_native_tests
  tests/native/host_codes_test.cpp
  tests/native/track_text_test.cpp
  tests/native/setting_number_test.cpp
  tests/native/window_mode_test.cpp
)
pemblark_strict(pemblark_native_tests)
target_compile_options(pemblark_native_tests PRIVATE ${PEMBLARK_SANITIZERS})
target_link_options(pemblark_native_tests PRIVATE ${PEMBLARK_SANITIZERS})
target_link_libraries(pemblark_native_tests PRIVATE pemblark_core_native GTest::gtest_main)
gtest_discover_tests(pemblark_native_tests)

set(PEMBLARK_PRODUCT_DLL "${CMAKE_SOURCE_DIR}/build/product/iTunes_Pemblark.dll"
    CACHE FILEPATH "The 32-bit DLL that the file check inspects")
add_test(NAME dll_file_check
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/dll_file_check.py ${PEMBLARK_PRODUCT_DLL})

# The text passes under libFuzzer (clang), with AddressSanitizer and
# UndefinedBehaviorSanitizer; a short run is part of the tests.
find_program(PEMBLARK_CLANGXX NAMES clang++ clang++-14 REQUIRED)
set(PEMBLARK_FUZZER ${CMAKE_BINARY_DIR}/fuzz/track_text_fuzz)
set(PEMBLARK_FUZZ_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/fuzz/track_text_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/nowplaying/track_text.cpp)
add_custom_command(OUTPUT ${PEMBLARK_FUZZER}
  COMMAND ${PEMBLARK_CLANGXX} -std=c++17 -g -O1 -Wall -Wextra -Werror
          -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
          -I${CMAKE_SOURCE_DIR} ${PEMBLARK_FUZZ_SOURCES} -o ${PEMBLARK_FUZZER}
  DEPENDS ${PEMBLARK_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/nowplaying/track_text.h
          ${CMAKE_SOURCE_DIR}/tests/native/windows1252.h
  COMMENT "Building the fuzz target of the text passes")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
add_custom_target(track_text_fuzz_target ALL DEPENDS ${PEMBLARK_FUZZER})
set(PEMBLARK_FUZZ_SECONDS 20 CACHE STRING "How long the test run fuzzes the text passes")
add_test(NAME track_text_fuzz
         COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzz.sh ${PEMBLARK_FUZZER}
                 ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/track_text ${PEMBLARK_FUZZ_SECONDS})

# The text passes against copying the same bytes (Google Benchmark), optimised and
# without sanitizers; run by scripts/bench.sh, not by the tests.
find_package(benchmark REQUIRED)
add_executable(pemblark_text_bench EXCLUDE_FROM_ALL tests/bench/track_text_bench.cpp nowplaying/track_text.cpp)
pemblark_strict(pemblark_text_bench)
target_compile_options(pemblark_text_bench PRIVATE -O2)
target_link_libraries(pemblark_text_bench PRIVATE pemblark_core benchmark::benchmark)
