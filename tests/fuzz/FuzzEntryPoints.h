#pragma once

#include <cstddef>
#include <cstdint>

// The functions libFuzzer calls; each target defines the one-input function, some the initialiser.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
