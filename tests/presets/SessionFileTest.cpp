/*
 * Checks how SessionFile stores, reads and repairs its settings, using real files in temporary
 * folders. The fixture redirects both HOME and the session folder variable, so files planted by a
 * test and files written by the code under test meet in one place. Tests either save a state or
 * write a PROPERTIES document by hand, then load and compare. The slots handed to loadSessionState
 * are the fallback for what the file does not give, so after a save the tests pass slots other
 * than the stored ones; a fallback would then show as a failure.
 */
#include "presets/SessionFile.h"
#include "presets/ScopedPresetDirectories.h"

#include <gtest/gtest.h>

namespace
{
using Slots = SessionFile::ActiveSlots;

// HOME points at one temporary folder and the session override at another, so a write that
// ignores the override shows up in the first and nothing reaches the real home folder.
class SessionFiles : public ::testing::Test
{
protected:
    // Declared first because the next member's initialiser reads its path. Members are destroyed
    // in reverse order, so HOME has its old value back before this folder object goes.
    TempDirectory home;
    ScopedEnvironmentVariable homeVariable{"HOME", home.path().getFullPathName()};
    ScopedEnvironmentDirectory session{SessionFile::directoryVariable};

    // Built from session.root(), which keeps naming the temporary folder even after
    // session.point() has sent the variable elsewhere.
    juce::File sessionFile() const { return session.root().getChildFile("VORLO.settings"); }

    // The ASSERT returns from this helper only: a failed write marks the test as failed, but the
    // calling test carries on.
    void writeSessionFile(const juce::String& text) const
    {
        ASSERT_TRUE(sessionFile().replaceWithText(text));
    }

    // The values go in unescaped, so callers write XML escapes such as &#10; themselves.
    static juce::String properties(const juce::String& values)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
    }

    // The two slots differ from each other, so a mix-up of preset and CC preset is noticed. Three
    // slices have four edges, hence four positions.
    static SessionFile::State someState()
    {
        SessionFile::State state;
        state.slicePositions = {0.0f, 0.25f, 0.5f, 1.0f};
        state.numSlices = 3;
        state.disableTooltips = true;
        state.activeSlots = {3, 5};
        return state;
    }
};

TEST_F(SessionFiles, LiveInTheOverrideFolderAndNeverInHome)
{
    EXPECT_EQ(SessionFile::getSessionFile(), sessionFile());
    ASSERT_TRUE(SessionFile::saveSessionState(someState()));
    EXPECT_TRUE(sessionFile().existsAsFile());
    // Counts folders as well as files, so even an empty .config left in HOME fails here.
    EXPECT_EQ(home.path().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(SessionFiles, WithoutOverrideLiveInTheConfigFolderOfHome)
{
    // An empty override has to count as no override at all, which leaves the path to HOME.
    session.point("");
    const auto expected = home.path().getChildFile(".config/VORLO/VORLO.settings");
    EXPECT_EQ(SessionFile::getSessionFile(), expected);
    // Loading has to come before the save, because the save creates the folder whose absence is
    // checked next.
    SessionFile::loadSessionState({});
    EXPECT_FALSE(expected.getParentDirectory().exists()) << "reading made the folder";
    ASSERT_TRUE(SessionFile::saveSessionState(someState()));
    EXPECT_TRUE(expected.existsAsFile());
}

TEST_F(SessionFiles, RoundTripTheirKeysAsXml)
{
    ASSERT_TRUE(SessionFile::saveSessionState(someState()));

    const auto stored = SessionFile::loadSessionState({1, 1});
    EXPECT_TRUE(stored.disableTooltips);
    EXPECT_EQ(stored.activeSlots, (Slots{3, 5}));

    const auto xml = juce::parseXML(sessionFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    // Collected in a map, so the order of keys in the file does not matter, while comparing the
    // whole map makes an extra key fail as much as a missing one. The slice count has no key of
    // its own.
    std::map<juce::String, juce::String> values;
    for (const auto* value : xml->getChildWithTagNameIterator("VALUE"))
        values[value->getStringAttribute("name")] = value->getStringAttribute("val");
    EXPECT_EQ(values,
              (std::map<juce::String, juce::String>{{"slicePositions", "0.000000,0.250000,0.500000,1.000000"},
                                                    {"disableTooltips", "1"},
                                                    {"activePreset", "3"},
                                                    {"activeCCPreset", "5"}}));
}

TEST_F(SessionFiles, ARewriteHappensOnlyWhenSomethingChanged)
{
    ASSERT_TRUE(SessionFile::saveSessionState(someState()));
    // juce::Time counts months from 0, so this is 1 January. A time far in the past makes a
    // rewrite visible without waiting for the file system's clock to move on.
    const juce::Time longAgo(2001, 0, 1, 0, 0);
    ASSERT_TRUE(sessionFile().setLastModificationTime(longAgo));

    ASSERT_TRUE(SessionFile::saveSessionState(someState()));
    // The save reported success, yet the old time is still there: an unchanged state counts as
    // saved without touching the file.
    EXPECT_EQ(sessionFile().getLastModificationTime(), longAgo);

    auto changed = someState();
    changed.activeSlots.ccPreset = 6;
    ASSERT_TRUE(SessionFile::saveSessionState(changed));
    EXPECT_NE(sessionFile().getLastModificationTime(), longAgo);
    EXPECT_EQ(SessionFile::loadSessionState({1, 1}).activeSlots, (Slots{3, 6}));
}

TEST_F(SessionFiles, WriteOneSlicePositionMoreThanSlices)
{
    struct Case
    {
        std::vector<float> positions;
        int numSlices;
        juce::String written;
    };
    // The slice count decides the length, not the list: count + 1 positions are written. Four
    // slices from three positions are padded with two zeros, one slice from four positions keeps
    // the first two, and -3 slices give an empty text.
    const Case cases[] = {
        {{0.0f, 0.5f, 1.0f}, 2, "0.000000,0.500000,1.000000"},
        {{0.0f, 0.5f, 1.0f}, 4, "0.000000,0.500000,1.000000,0.000000,0.000000"},
        {{0.0f, 0.125f, 0.5f, 1.0f}, 1, "0.000000,0.125000"},
        {{}, 0, "0.000000"},
        {{0.5f}, -3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionFile::formatSlicePositions(c.positions, c.numSlices), c.written) << c.written;
}

TEST_F(SessionFiles, MissingOrMalformedFilesReadAsDefaultsAndAreReplacedOnSave)
{
    juce::String deep("<PROPERTIES>");
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    // The last entry loses 20 characters: the 14 of the closing tag and line break, then ="4"/>,
    // so the file ends inside the VALUE tag, right after val.
    const juce::String contents[] = {
        "", // an empty file
        "not xml at all",
        "<PROPERTIES><?a?>x", // JUCE's parser never returns on this
        "<PROPERTIES>&#x1",   // and reads past the end of this
        deep,                 // and runs out of stack on this
        properties("<VALUE name=\"activePreset\" val=\"4\"/>").dropLastCharacters(20),
    };
    for (const auto& text : contents)
    {
        writeSessionFile(text);
        // Content that cannot be parsed must hand back the caller's slots unchanged, not slot 1 or
        // a partly read value.
        const auto stored = SessionFile::loadSessionState({4, 6});
        EXPECT_FALSE(stored.disableTooltips) << text.substring(0, 40);
        EXPECT_EQ(stored.activeSlots, (Slots{4, 6})) << text.substring(0, 40);

        ASSERT_TRUE(SessionFile::saveSessionState(someState())) << text.substring(0, 40);
        EXPECT_EQ(SessionFile::loadSessionState({1, 1}).activeSlots, (Slots{3, 5})) << text.substring(0, 40);
    }

    // The loop's last save left a valid file, so it has to go before the missing-file case can be
    // tested.
    sessionFile().deleteFile();
    EXPECT_EQ(SessionFile::loadSessionState({7, 2}).activeSlots, (Slots{7, 2}));
}

TEST_F(SessionFiles, StoredSlotsAreClampedToTheEightSlots)
{
    struct Case
    {
        const char* storedPreset; // nullptr: key missing
        int expected;
    };
    // Text that is no number reads as 0 and is raised to 1, and a number too large for an int
    // still ends at 8 instead of wrapping. Only a missing key falls back to the current slot, 2.
    const Case cases[] = {{"5", 5},   {"0", 1},  {"9", 8},    {"-3", 1}, {"99999999999999", 8},
                          {"abc", 1}, {" 7", 7}, {nullptr, 2}};
    for (const auto& c : cases)
    {
        const juce::String value =
            c.storedPreset ? "<VALUE name=\"activePreset\" val=\"" + juce::String(c.storedPreset) + "\"/>"
                           : "";
        // The CC preset is 12 in each file, so its slot is expected at 8 whatever happens to the
        // first one.
        writeSessionFile(properties(value + "<VALUE name=\"activeCCPreset\" val=\"12\"/>"));
        const auto stored = SessionFile::loadSessionState({2, 3});
        EXPECT_EQ(stored.activeSlots, (Slots{c.expected, 8}))
            << (c.storedPreset ? c.storedPreset : "missing");
    }
    // The file is still the one from the last case, which has no activePreset key, so the 0 passed
    // in is what gets clamped.
    EXPECT_EQ(SessionFile::loadSessionState({0, 42}).activeSlots.preset,
              1); // a current slot out of range too
}

TEST_F(SessionFiles, SlotsRestoredByTheHostWinOverTheSessionFile)
{
    const SessionFile::Stored storedSession{false, {3, 4}, {}};
    struct Case
    {
        std::optional<Slots> fromProcessor;
        Slots expected;
    };
    // Without slots from the host the stored pair is used. The host's pair replaces both slots
    // together and is clamped too: 0 and 12 become 1 and 8.
    const Case cases[] = {
        {std::nullopt, {3, 4}},
        {Slots{6, 1}, {6, 1}},
        {Slots{0, 12}, {1, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionFile::activeSlotsAtStart(c.fromProcessor, storedSession), c.expected);
}
} // namespace

// The break that played comes back as written; what is not known is not written, so a file
// without a break reads as none and an unreadable size as unknown.
TEST_F(SessionFiles, TheLoadedBreakIsKeptWithWhatIsKnownOfIt)
{
    struct Case
    {
        const char* name;
        SessionFile::Break written;
        SessionFile::Break read;
        juce::StringArray keys; // of the break, in the file
    };
    const auto hash = juce::String("0123456789abcdef0123456789abcdef");
    const Case cases[] = {
        {"all known",
         {"/music/b.wav", hash, 4000},
         {"/music/b.wav", hash, 4000},
         {"loadedFile", "loadedFileHash", "loadedFileSize"}},
        {"a path only", {"/music/b.wav", {}, -1}, {"/music/b.wav", {}, -1}, {"loadedFile"}},
        {"no break: hash and size without a path are dropped", {{}, hash, 4000}, {{}, {}, -1}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto state = someState();
        state.loadedBreak = {"/before.wav", hash, 1}; // a break written before is replaced
        ASSERT_TRUE(SessionFile::saveSessionState(state));
        state.loadedBreak = c.written;
        // Saving over a complete break shows whether stale keys survive: in the path-only case the
        // earlier hash and size must disappear from the file.
        ASSERT_TRUE(SessionFile::saveSessionState(state));

        const auto read = SessionFile::loadSessionState({1, 1}).loadedBreak;
        EXPECT_EQ(read.path, c.read.path);
        EXPECT_EQ(read.hash, c.read.hash);
        EXPECT_EQ(read.size, c.read.size);

        const auto xml = juce::parseXML(sessionFile());
        ASSERT_NE(xml, nullptr);
        juce::StringArray keys;
        for (const auto* value : xml->getChildWithTagNameIterator("VALUE"))
            if (value->getStringAttribute("name").startsWith("loadedFile"))
                keys.add(value->getStringAttribute("name"));
        // Sorted because the order in the file is not part of the test; the expected lists are in
        // alphabetical order.
        keys.sort(false);
        EXPECT_EQ(keys, c.keys);
    }

    writeSessionFile(
        properties("<VALUE name=\"loadedFile\" val=\"/b.wav\"/><VALUE name=\"loadedFileSize\" val=\"4k\"/>"));
    // The size must be a number as a whole: "4k" gives -1, not the 4 that its leading digit would
    // suggest.
    EXPECT_EQ(SessionFile::loadSessionState({1, 1}).loadedBreak.size, -1);
}

TEST_F(SessionFiles, RecentFoldersAreTheLastEightDistinctOnesMostRecentFirst)
{
    EXPECT_TRUE(SessionFile::loadRecentFolders().empty());
    // The test only names these folders and does not create them, so remembering one must not
    // depend on its existence.
    const auto folder = [this](int i) { return home.path().getChildFile("f" + juce::String(i)); };
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(SessionFile::rememberRecentFolder(folder(i)));
    ASSERT_TRUE(SessionFile::rememberRecentFolder(folder(5)));

    // After ten folders the list holds f9 down to f2, as f0 and f1 have dropped off. Remembering
    // f5 again moves it to the front without pushing out another.
    const std::vector<juce::File> expected{folder(5), folder(9), folder(8), folder(7),
                                           folder(6), folder(4), folder(3), folder(2)};
    EXPECT_EQ(SessionFile::loadRecentFolders(), expected);

    // Other settings stay as they were.
    ASSERT_TRUE(SessionFile::saveSessionState(someState()));
    EXPECT_EQ(SessionFile::loadRecentFolders(), expected);
    EXPECT_EQ(SessionFile::loadSessionState({1, 1}).activeSlots, (Slots{3, 5}));

    // Lines that name no absolute folder, and repeats, are skipped.
    writeSessionFile(
        properties("<VALUE name=\"recentFolders\" val=\"relative&#10;/a&#10;&#10;/a&#10;/b\"/>"));
    // &#10; is a line break inside the attribute, so the value holds the lines relative, /a, an
    // empty one, /a and /b. Their stored order is kept.
    EXPECT_EQ(SessionFile::loadRecentFolders(),
              (std::vector<juce::File>{juce::File("/a"), juce::File("/b")}));
}
