#pragma once

#include <juce_core/juce_core.h>

// Only plain files are opened for reading: a FIFO named like audio blocks open() until a writer
// comes, and a device can stream without end. Symbolic links are followed.
bool isRegularFile(const juce::File& file);
