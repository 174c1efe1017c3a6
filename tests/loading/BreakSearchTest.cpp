// Finding a break whose file moved: a real tree in a temporary folder, the break's file gone from
// where it was, and the search given the folders the instrument would give it.
#include "loading/BreakSearch.h"
#include "loading/SlicePersistence.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace
{
using End = BreakSearch::End;

// Bytes that stand for a break: the search reads sizes and content, never audio.
juce::MemoryBlock breakBytes(int seed, size_t size = 4000)
{
    // A fixed seed gives the same bytes on each run, and another seed gives other content at the
    // same size, which is how the cases make a file that matches the break by size alone.
    juce::MemoryBlock bytes(size);
    auto* data = static_cast<juce::uint8*>(bytes.getData());
    juce::Random random(seed);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<juce::uint8>(random.nextInt(256));
    return bytes;
}

void put(const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Parents are created here so a case can name a nested path directly. A failed ASSERT returns
    // from this function only; the caller carries on.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize())) << file.getFullPathName();
}

// The break played from <root>/old/break.wav; every case starts with that file gone.
struct Tree
{
    // Order matters: root is built from temp and oldFile from root. Being first, temp is also
    // destroyed last, after the destructor body has unlocked the folders.
    TempDirectory temp;
    juce::MemoryBlock original = breakBytes(1);
    juce::File root = temp.path();
    juce::File oldFile = root.getChildFile("old/break.wav");

    // Makes the folder but not the break in it: the nearby search starts there.
    Tree() { root.getChildFile("old").createDirectory(); }

    ~Tree()
    {
        // Locked folders are opened again so the tree can go.
        for (const auto& locked : lockedFolders)
            ::chmod(locked.getFullPathName().toRawUTF8(), 0755);
    }

    BreakSearch::Target withHash() const
    {
        // The name stays the old one, so a renamed file has to be recognised by its size and hash.
        return {"break.wav", juce::MD5(original).toHexString(), static_cast<juce::int64>(original.getSize())};
    }
    // What a state from before hashes were kept knows: the name.
    BreakSearch::Target nameOnly() const { return {"break.wav", {}, -1}; }

    // The old folder and the one above it, as the automatic search starts.
    std::vector<juce::File> nearby() const { return {oldFile.getParentDirectory(), root}; }

    // Just creates and notes the folder; the mode changes in applyLocks. A case calls lock, then
    // put, then applyLocks, because after chmod 0 a user other than root could no longer create
    // the file inside.
    void lock(const juce::File& folder)
    {
        folder.createDirectory();
        lockedFolders.push_back(folder);
    }
    void applyLocks() const
    {
        for (const auto& locked : lockedFolders)
            ::chmod(locked.getFullPathName().toRawUTF8(), 0);
    }

    std::vector<juce::File> lockedFolders;
};

juce::String relative(const Tree& tree, const juce::File& file)
{
    return file == juce::File() ? juce::String("-") : file.getRelativePathFrom(tree.root);
}

// Root reads every folder whatever its mode: there the locked folder is read like any other.
bool permissionsStopReading()
{
    return ::geteuid() != 0;
}
} // namespace

// Each case builds its own tree, arranges files in it and searches with the default bounds. With a
// hash, the content decides and the old name alone is not enough; without one, the name is what
// there is to go by. An extension that is not audio rules a file out even when its bytes match.
TEST(BreakSearch, FindsTheBreakWhereverItWentAndNothingElse)
{
    struct Case
    {
        const char* name;
        std::function<void(Tree&)> arrange;
        std::function<BreakSearch::Target(const Tree&)> target;
        std::function<std::vector<juce::File>(const Tree&)> folders;
        std::function<juce::String()> expected; // relative to the root; "-" for nothing
        End end;
    };
    const auto hash = [](const Tree& t) { return t.withHash(); };
    const auto names = [](const Tree& t) { return t.nameOnly(); };
    const auto nearby = [](const Tree& t) { return t.nearby(); };
    const auto fromRoot = [](const Tree& t) { return std::vector<juce::File>{t.root}; };
    // Keeps just the pointer, which is enough since the callers pass string literals.
    const auto is = [](const char* path) { return [path] { return juce::String(path); }; };

    const Case cases[] = {
        {"moved to a sibling folder",
         [](Tree& t) { put(t.root.getChildFile("other/break.wav"), t.original); }, hash, nearby,
         is("other/break.wav"), End::found},
        {"renamed in its own folder", [](Tree& t) { put(t.root.getChildFile("old/amen 2.wav"), t.original); },
         hash, nearby, is("old/amen 2.wav"), End::found},
        {"moved three levels down", [](Tree& t) { put(t.root.getChildFile("a/b/c/break.wav"), t.original); },
         hash, fromRoot, is("a/b/c/break.wav"), End::found},
        {"a same-size different file beside it, under its name",
         [](Tree& t) { put(t.oldFile, breakBytes(2)); }, hash, nearby, is("-"), End::nothingMatched},
        {"a same-size different file beside it and the break a folder away",
         [](Tree& t)
         {
             // This decoy has the break's size of 4000 bytes and lies in the first folder given,
             // so a size match alone must not end the search.
             put(t.root.getChildFile("old/break copy.wav"), breakBytes(2));
             put(t.root.getChildFile("other/kept.wav"), t.original);
         },
         hash, nearby, is("other/kept.wav"), End::found},
        {"a same-content copy under another name and extension",
         [](Tree& t) { put(t.root.getChildFile("backup/amen.aiff"), t.original); }, hash, nearby,
         is("backup/amen.aiff"), End::found},
        {"the same content without an audio extension is no break",
         [](Tree& t) { put(t.root.getChildFile("backup/break.bak"), t.original); }, hash, nearby, is("-"),
         End::nothingMatched},
        {"nothing matching",
         [](Tree& t)
         {
             // One decoy is too long and the other too short; the second has the break's name,
             // which does not help it while a hash is known.
             put(t.root.getChildFile("old/other.wav"), breakBytes(3, 5000));
             put(t.root.getChildFile("other/break.wav"), breakBytes(4, 3000));
         },
         hash, nearby, is("-"), End::nothingMatched},
        {"the break among 5,000 files of a folder",
         [](Tree& t)
         {
             const auto many = t.root.getChildFile("many");
             many.createDirectory();
             // Every seventh file, 715 of the 5000, has the break's size and has to be told apart
             // by content; the rest are 100 to 149 bytes long. Seeds start at 10, clear of the
             // break's seed 1.
             for (int i = 0; i < 5000; ++i)
                 put(many.getChildFile("hit " + juce::String(i).paddedLeft('0', 4) + ".wav"),
                     breakBytes(i + 10, static_cast<size_t>(i % 7 == 0 ? 4000 : 100 + i % 50)));
             put(many.getChildFile("hit 9999.wav"), t.original);
         },
         hash, nearby, is("many/hit 9999.wav"), End::found},
        {"in an unreadable folder only",
         [](Tree& t)
         {
             t.lock(t.root.getChildFile("locked"));
             put(t.root.getChildFile("locked/break.wav"), t.original);
             t.applyLocks();
         },
         hash, nearby, [] { return juce::String(permissionsStopReading() ? "-" : "locked/break.wav"); },
         permissionsStopReading() ? End::nothingMatched : End::found},
        {"an unreadable folder on the way does not stop the search",
         [](Tree& t)
         {
             t.lock(t.root.getChildFile("aaa locked"));
             put(t.root.getChildFile("zzz/break.wav"), t.original);
             t.applyLocks();
         },
         hash, nearby, is("zzz/break.wav"), End::found},
        {"a symlink loop",
         [](Tree& t)
         {
             const auto loop = t.root.getChildFile("loop");
             loop.createDirectory();
             // The link "again" points back at loop and "up" at the root, so a walk that followed
             // links without noting where it had been would go round for ever.
             ASSERT_TRUE(
                 juce::File(loop.getFullPathName()).createSymbolicLink(loop.getChildFile("again"), true));
             ASSERT_TRUE(t.root.createSymbolicLink(loop.getChildFile("up"), true));
             put(t.root.getChildFile("loop/deeper/x/break.wav"), t.original);
         },
         hash, fromRoot, is("loop/deeper/x/break.wav"), End::found},
        {"a state without a hash finds the same name elsewhere",
         [](Tree& t) { put(t.root.getChildFile("other/break.wav"), t.original); }, names, nearby,
         is("other/break.wav"), End::found},
        {"a state without a hash cannot know a renamed break",
         [](Tree& t) { put(t.root.getChildFile("old/amen 2.wav"), t.original); }, names, nearby, is("-"),
         End::nothingMatched},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tree tree;
        c.arrange(tree);
        const auto outcome = BreakSearch::run(c.target(tree), c.folders(tree), {});
        EXPECT_EQ(relative(tree, outcome.found), c.expected());
        EXPECT_EQ(static_cast<int>(outcome.end), static_cast<int>(c.end));
        if (outcome.found != juce::File())
        {
            // Holds for matches by name too, and shows that the MD5 text in the target has the
            // form SlicePersistence computes for a file.
            EXPECT_EQ(SlicePersistence::computeFileHash(outcome.found),
                      juce::MD5(tree.original).toHexString());
        }
    }
}

// A symlink loop and overlapping folders are read once each: the walk sees every entry once.
TEST(BreakSearch, ReadsEachFolderOnceHoweverItIsReached)
{
    Tree tree;
    const auto loop = tree.root.getChildFile("loop");
    // Ten-byte .txt files cannot match, so the walk goes to its end and the count is complete.
    for (int i = 0; i < 10; ++i)
        put(loop.getChildFile("f" + juce::String(i) + ".txt"), breakBytes(i, 10));
    ASSERT_TRUE(loop.createSymbolicLink(loop.getChildFile("self"), true));
    ASSERT_TRUE(tree.root.createSymbolicLink(loop.getChildFile("up"), true));

    // Root: old, loop. loop: 10 files, self, up.
    const auto outcome = BreakSearch::run(tree.withHash(), {tree.root, loop, tree.root}, {});
    EXPECT_EQ(outcome.end, End::nothingMatched);
    // The links count as entries but lead nowhere new, and old is empty. Reading the three given
    // folders separately would give 14 + 12 + 14 = 40 instead of 14.
    EXPECT_EQ(outcome.entriesRead, 2 + 12);
}

// The break lies in a folder at level 3, counting the root as 0, and the 5000 files in one at
// level 1. The walk goes level by level, so 1000 entries, a microsecond or 100 checks run out
// before the break is reached.
TEST(BreakSearch, StopsAtEachBoundAndWhenCancelled)
{
    Tree tree;
    const auto many = tree.root.getChildFile("many");
    many.createDirectory();
    // At 20 bytes these files cannot match the break's 4000, so they cost entries without ending
    // the search.
    for (int i = 0; i < 5000; ++i)
        put(many.getChildFile("n" + juce::String(i) + ".wav"), breakBytes(i + 10, 20));
    put(tree.root.getChildFile("a/b/c/break.wav"), tree.original);

    int checks = 0;
    struct Case
    {
        const char* name;
        BreakSearch::Bounds bounds;
        std::function<bool()> stop;
        End end;
        std::function<void(const BreakSearch::Outcome&)> check;
    };
    // In each bound case the other two limits are out of reach: the tree has 5006 entries and its
    // deepest folder is at level 3.
    const Case cases[] = {
        {"entries",
         {1000, 8, 60.0},
         {},
         End::boundReached,
         [](const BreakSearch::Outcome& o) { EXPECT_EQ(o.entriesRead, 1000); }},
        {"depth: the break is one level too deep",
         {100000, 2, 60.0},
         {},
         End::boundReached,
         [](const BreakSearch::Outcome& o)
         {
             // With a limit of 2 the folder b is still read, which counts c, but c itself is not
             // opened; a limit of 3, as in the last case, reaches the break.
             EXPECT_EQ(o.deepestLevel, 2);
             EXPECT_EQ(o.entriesRead, 5000 + 3 + 1 + 1); // many's files; old, many, a; b; c
         }},
        {"time",
         {100000, 8, 1.0e-6},
         {},
         End::boundReached,
         [](const BreakSearch::Outcome& o) { EXPECT_LT(o.entriesRead, 5000); }},
        {"cancelled after 100 checks",
         {100000, 8, 60.0},
         [&checks] { return ++checks > 100; },
         End::cancelled,
         [](const BreakSearch::Outcome& o) { EXPECT_LE(o.entriesRead, 100); }},
        {"within the bounds",
         {100000, 3, 60.0},
         {},
         End::found,
         [&tree](const BreakSearch::Outcome& o)
         { EXPECT_EQ(o.found, tree.root.getChildFile("a/b/c/break.wav")); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        checks = 0;
        const auto outcome = BreakSearch::run(tree.withHash(), {tree.root}, c.bounds, c.stop);
        EXPECT_EQ(static_cast<int>(outcome.end), static_cast<int>(c.end));
        EXPECT_EQ(outcome.found != juce::File(), c.end == End::found);
        c.check(outcome);
    }
}
