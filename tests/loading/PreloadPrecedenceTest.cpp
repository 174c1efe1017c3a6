/*
 * Covers which slices and settings win when a file being loaded also has a store entry too short
 * to define a slice. Each case writes such an entry, loads the file through the fixture, and
 * checks the slice positions, the parameter state and the onset settings that come back.
 */
#include "engine/SliceMap.h"
#include "loading/PreloadTestSupport.h"

using namespace PreloadTestSupport;

TEST_F(FilePreloadThreadTest, StoredTreesWithoutUsableSlicesKeepTheImportedOrEvenSlices)
{
    // A store entry whose slice list is empty or a single value still holds the file's settings.
    const auto kit = audioDir.getChildFile("kit.aif");
    const auto kitBytes =
        op1Kit(88200, "{\"drum_version\":2,\"start\":[0,180633600],\"end\":[180633600,361267200]}");
    ASSERT_TRUE(kit.replaceWithData(kitBytes.getData(), kitBytes.getSize()));
    // Positions are the region starts plus the end of the last region: 180633600 / 4096 = 44100,
    // less 441 is 43659, and 361267200 / 4096 = 88200, less 800 is 87400.
    const std::vector<float> kitSlices{0.0f, 43659.0f / 88200.0f, 87400.0f / 88200.0f};

    const auto flac = audioDir.getChildFile("s.flac");
    ASSERT_TRUE(TestAudioFile::write(flac, TestAudioFile::makeTone(1, 88200), 44100.0));
    const auto instrument = audioDir.getChildFile("inst.xrni");
    // Markers at frames 0 and 44100 of 88200 give 0 and 0.5; the end of the audio closes the list
    // at 1.
    const auto zip = renoiseInstrument(flac, marker(0) + marker(44100));
    ASSERT_TRUE(instrument.replaceWithData(zip.getData(), zip.getSize()));

    struct Case
    {
        const char* name;
        juce::File file;
        std::vector<float> stored;
        std::vector<float> expectedSlices;
        const char* expectedState; // type of parameterState
        int expectedStateSlices;
        bool expectsStoredOnsetSettings;
    };
    const auto plain = wav("plain.wav", 44101);
    const auto even = SliceMap::evenPositions(4);
    const std::vector<float> markers{0.0f, 0.5f, 1.0f};
    const Case cases[] = {
        {"plain file, no stored slices", plain, {}, even, "SampleState", 9, true},
        {"OP-1 kit, no stored slices", kit, {}, kitSlices, "SampleState", 9, true},
        {"OP-1 kit, one stored position", kit, {0.5f}, kitSlices, "SampleState", 9, true},
        {"Renoise markers, one stored position", instrument, {0.5f}, markers, "RenoiseState", 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stored count of 9 matches none of the slice lists, so finding it in the result
        // proves that the state came from the store. Renoise markers bring a state of their own
        // with 2 slices, and the stored onset settings are then left out.
        store(c.file, c.stored, tree("SampleState", 9), tree("OnsetSettings", 0));
        const auto r = load(c.file, 4);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->success);
        EXPECT_EQ(r->slicePositions, c.expectedSlices);
        EXPECT_TRUE(r->parameterState.hasType(c.expectedState));
        EXPECT_EQ(r->parameterState.getProperty("numSlices"), juce::var(c.expectedStateSlices));
        EXPECT_EQ(r->customSettings.hasType("OnsetSettings"), c.expectsStoredOnsetSettings);
    }
}
