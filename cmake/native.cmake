# The portable core on Linux, under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the file check of the product DLL.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

set(PEMBLARK_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_executable(pemblark_native_tests
  tests/native/host_codes_test.cpp
)
pemblark_strict(pemblark_native_tests)
target_compile_options(pemblark_native_tests PRIVATE ${PEMBLARK_SANITIZERS})
target_link_options(pemblark_native_tests PRIVATE ${PEMBLARK_SANITIZERS})
target_link_libraries(pemblark_native_tests PRIVATE pemblark_core GTest::gtest_main)
gtest_discover_tests(pemblark_native_tests)

set(PEMBLARK_PRODUCT_DLL "${CMAKE_SOURCE_DIR}/build/product/iTunes_Pemblark.dll"
    CACHE FILEPATH "The 32-bit DLL that the file check inspects")
add_test(NAME dll_file_check
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/dll_file_check.py ${PEMBLARK_PRODUCT_DLL})
