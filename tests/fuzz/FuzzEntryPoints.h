#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The functions libFuzzer calls; each target defines the one-input function, some the initialiser.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Half of the inputs, those whose first byte is odd, go in as XML text behind a valid host-state
// header, so the XML reader and what follows it get most of the work; the rest as they are.
template <typename Use> void withHostStateHeaderHalfTheTime(const uint8_t* data, size_t size, Use&& use)
{
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryOutputStream out;
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(size - 1));
        out.write(data + 1, size - 1);
        out.writeByte(0);
        use(out.getData(), out.getDataSize());
    }
    else
    {
        use(static_cast<const void*>(data), size);
    }
}
