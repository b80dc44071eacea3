# The fuzzing configuration (CORVELLO_FUZZ=ON): lib/core and the fuzz targets
# only, built by clang with libFuzzer's coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer. No tests, no benchmarks, no GUI layers.
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
#         -DCMAKE_C_COMPILER=clang-14 -DCORVELLO_FUZZ=ON
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CORVELLO_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14")
endif()

# Every undefined behaviour stops the run, so the fuzzer reports it.
set(_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${_sanitize} -g)
add_link_options(${_sanitize})

add_subdirectory(lib/core)
add_subdirectory(bench/fuzz)
