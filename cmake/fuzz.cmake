# The libFuzzer build (-DDOSFM_FUZZ=ON, with clang): every library is
# instrumented for coverage and built with AddressSanitizer and UBSan; the
# fuzz targets in tests/fuzz link libFuzzer's driver.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DOSFM_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                    -include ${CMAKE_SOURCE_DIR}/tests/fuzz/support/source_location_compat.h)
add_link_options(-fsanitize=address,undefined)
