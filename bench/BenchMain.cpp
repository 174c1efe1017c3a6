#include "support/TempDirectory.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    // Every processor reads its stores and may write its session file: never in the real home.
    const TempDirectory home;
    const ScopedEnvironmentVariable homeVariable("HOME", home.path().getFullPathName());
    const TempStoreDirectories stores;
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
