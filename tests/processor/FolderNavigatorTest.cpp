/*
 * Checks which files FolderNavigator lists beside the loaded one, how steps and indices pick among
 * them, and how the slider range and controller fractions are worked out. SampleFolder supplies
 * the files. RecordingLoader stands in for the real loader: it holds the current path, logs every
 * attempted load and can refuse chosen names, so the tests see both the result and the attempts
 * behind it.
 */
#include "processor/FolderNavigator.h"
#include "processor/NavigationTestSupport.h"
#include "support/NamedPipe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
using Names = std::vector<std::string>;

TEST(FolderNavigator, ListsTheFoldersAudioFilesByNameIgnoringCase)
{
    // Only the last extension counts, in any case, so readme.WAV.txt is left out. The directory
    // sub.wav and the pipe x.wav have audio names but are not ordinary files. Having both b.wav
    // and B.wav needs a file system that distinguishes case.
    SampleFolder folder{"b.wav", "A.WAV",  "c.txt", "d.Flac", "e.mp3", "F.aif",          "g.AIFF",
                        "h.ogg", "i.xrni", "B.wav", "j.wave", "k.mid", "readme.WAV.txt", "noext"};
    folder.addDirectory("sub.wav").getChildFile("inner.wav").create();
    const NamedPipe pipe(folder["x.wav"]);
    ASSERT_TRUE(pipe.wasCreated());
    RecordingLoader loader;
    loader.setCurrent(folder["b.wav"]);

    // Names equal but for case keep code-point order, so the listing is the same on every run.
    EXPECT_EQ(namesOf(FolderNavigator(loader).getAudioFilesInCurrentDirectory()),
              (Names{"A.WAV", "B.wav", "b.wav", "d.Flac", "e.mp3", "F.aif", "g.AIFF", "h.ogg", "i.xrni"}));
}

TEST(FolderNavigator, NeedsAnExistingLoadedFile)
{
    SampleFolder folder{"a.wav", "b.wav", "notes.txt"};
    const auto in = [&](const char* name) { return folder[name].getFullPathName(); };
    struct Case
    {
        juce::String currentPath;
        size_t listed;
        bool canNavigate;
    };
    const Case cases[] = {
        {"", 0, false},
        {"a.wav", 0, false}, // a relative path names nothing
        {in("gone.wav"), 0, false},
        {folder.path().getFullPathName(), 0, false},
        {in("notes.txt"), 2, true}, // its folder is listed even though it is not audio
        {in("a.wav"), 2, true},
    };
    for (const auto& c : cases)
    {
        RecordingLoader loader;
        // Set as text rather than through setCurrent(), which takes a file, so that the relative
        // path reaches the navigator unchanged.
        loader.currentPath = c.currentPath;
        const FolderNavigator navigator(loader);
        EXPECT_EQ(navigator.getAudioFilesInCurrentDirectory().size(), c.listed) << c.currentPath;
        EXPECT_EQ(navigator.canNavigate(), c.canNavigate) << c.currentPath;
    }
}

TEST(FolderNavigator, SiblingStepsWrapAndWholeTurnsStayPut)
{
    SampleFolder folder{"a.wav", "B.wav", "c.wav", "z.txt"};
    struct Case
    {
        const char* current;
        int offset;
        const char* expected; // nullptr: nothing is loaded
    };
    // With three listed files, offsets count modulo 3: 3001 leaves 1, so a.wav leads to B.wav.
    // INT_MIN leaves -2, which is again one step forward; it has no positive int counterpart, so
    // negating it would overflow. Offsets of 0, 3 and -6 end on the loaded file and load nothing.
    const Case cases[] = {
        {"a.wav", 1, "B.wav"}, {"c.wav", 1, "a.wav"}, {"a.wav", -1, "c.wav"}, {"B.wav", -1, "a.wav"},
        {"a.wav", 2, "c.wav"}, {"B.wav", 4, "c.wav"}, {"B.wav", -4, "a.wav"}, {"a.wav", 3001, "B.wav"},
        {"B.wav", 0, nullptr}, {"B.wav", 3, nullptr}, {"B.wav", -6, nullptr}, {"a.wav", INT_MIN, "B.wav"},
        {"z.txt", 1, nullptr}, // the loaded file is not among the listed ones
    };
    for (const auto& c : cases)
    {
        RecordingLoader loader;
        loader.setCurrent(folder[c.current]);
        FolderNavigator navigator(loader);
        const bool started = navigator.navigateToSiblingFile(c.offset);
        const auto label = juce::String(c.current) + " by " + juce::String(c.offset);
        EXPECT_EQ(started, c.expected != nullptr) << label;
        EXPECT_EQ(loader.attemptedNames(), c.expected ? Names{c.expected} : Names{}) << label;
    }
}

TEST(FolderNavigator, TheOnlyAudioFileHasNoNeighbours)
{
    SampleFolder folder{"only.wav", "cover.jpg"};
    RecordingLoader loader;
    loader.setCurrent(folder["only.wav"]);
    FolderNavigator navigator(loader);
    // With a single file every offset is a whole turn, so neither direction attempts a load.
    EXPECT_FALSE(navigator.navigateToSiblingFile(1));
    EXPECT_FALSE(navigator.navigateToSiblingFile(-1));
    EXPECT_TRUE(loader.attempts.empty());
    EXPECT_EQ(navigator.getNavigatorRange(), (FolderNavigator::NavigatorRange{0, 0}));
}

TEST(FolderNavigator, RefusedLoadsFallThroughToTheFollowingFilesOnce)
{
    SampleFolder folder{"a.wav", "b.wav", "c.wav"};
    struct Case
    {
        int index;
        std::set<juce::String> refused;
        Names attempts;
        bool started;
    };
    // An index beyond either end is clamped, 99 to c.wav and -7 to a.wav, whereas the search after
    // a refusal wraps from c.wav to a.wav. Each file is tried at most once, so when all three are
    // refused the call ends with false after three attempts.
    const Case cases[] = {
        {1, {}, {"b.wav"}, true},
        {99, {}, {"c.wav"}, true},
        {-7, {}, {"a.wav"}, true},
        {1, {"b.wav"}, {"b.wav", "c.wav"}, true},
        {2, {"c.wav"}, {"c.wav", "a.wav"}, true},
        {2, {"c.wav", "a.wav"}, {"c.wav", "a.wav", "b.wav"}, true},
        {1, {"a.wav", "b.wav", "c.wav"}, {"b.wav", "c.wav", "a.wav"}, false},
    };
    for (const auto& c : cases)
    {
        RecordingLoader loader;
        loader.setCurrent(folder["a.wav"]);
        loader.refused = c.refused;
        FolderNavigator navigator(loader);
        EXPECT_EQ(navigator.navigateToFileIndex(c.index), c.started) << c.index;
        EXPECT_EQ(loader.attemptedNames(), c.attempts) << c.index;
    }
}

TEST(FolderNavigator, NavigatorRangeHasOneStepPerFileOnTheLoadedOne)
{
    SampleFolder folder{"a.wav", "b.wav", "c.wav", "d.txt"};
    SampleFolder empty{"notes.txt"};
    struct Case
    {
        juce::File current;
        FolderNavigator::NavigatorRange expected;
    };
    // The first number is the highest index, so three files give 2; the second is the loaded
    // file's index. With nothing listed the maximum is 1, unlike the 0 of a folder with a single
    // audio file.
    const Case cases[] = {
        {folder["c.wav"], {2, 2}},    {folder["a.wav"], {2, 0}},
        {folder["d.txt"], {2, 0}}, // not listed: the first position
        {empty["notes.txt"], {1, 0}}, {juce::File(), {1, 0}},
    };
    for (const auto& c : cases)
    {
        RecordingLoader loader;
        loader.setCurrent(c.current);
        EXPECT_EQ(FolderNavigator(loader).getNavigatorRange(), c.expected) << c.current.getFullPathName();
    }
}

TEST(FolderNavigator, ControllerFractionMapsOntoTheNavigatorRange)
{
    struct Case
    {
        int maximum;
        double fraction;
        int expected;
    };
    // The fraction is multiplied by the maximum and rounded: 9 * 0.5 = 4.5 gives 5, and 2 * 0.26 =
    // 0.52 gives 1. Fractions outside 0 to 1, infinity included, end at the nearer limit, and NaN
    // gives 0.
    const Case cases[] = {
        {9, 0.0, 0},          {9, 1.0, 9},
        {9, 0.5, 5},          {9, 0.44, 4},
        {2, 0.26, 1},         {9, -1.0, 0},
        {9, 7.0, 9},          {0, 0.8, 0},
        {9, std::nan(""), 0}, {9, std::numeric_limits<double>::infinity(), 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderNavigator::valueForFraction({c.maximum, 0}, c.fraction), c.expected)
            << c.maximum << " at " << c.fraction;
}
} // namespace
