#include "processor/SliceEditHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Map k has one inner boundary at k / 1000, so a label names a map and a map its label.
SliceEditHistory::State mapNumber(int k, bool fromHits = false)
{
    return {SliceMap::fromPositions({0.0f, static_cast<float>(k) / 1000.0f, 1.0f}), fromHits};
}

int labelOf(const SliceEditHistory::State& state)
{
    return static_cast<int>(std::lround(state.slices->positions()[1] * 1000.0f));
}

// Runs a script of operations on a history, as the session does: "e7" an edit to map 7, "x7" a
// change to map 7 nobody edited (not recorded), "u" undo, "r" redo, "c" another break loaded. What
// an undo or redo gives back becomes the current map. Returns what each undo and redo gave: its
// map's label, or "-" when there was nothing to give.
struct ScriptRun
{
    SliceEditHistory history;
    int current = 0;
    std::string results;

    explicit ScriptRun(const std::vector<std::string>& script)
    {
        for (const auto& step : script)
        {
            const char op = step[0];
            const int k = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
            if (op == 'e')
            {
                history.record(mapNumber(current), mapNumber(k));
                current = k;
            }
            else if (op == 'x')
                current = k;
            else if (op == 'c')
                history.clear();
            else
            {
                const auto state = op == 'u' ? history.undo() : history.redo();
                if (!results.empty())
                    results += " ";
                results += state ? std::to_string(labelOf(*state)) : "-";
                if (state)
                    current = labelOf(*state);
            }
        }
    }
};

std::vector<std::string> edits(int from, int to)
{
    std::vector<std::string> script;
    for (int k = from; k <= to; ++k)
        script.push_back("e" + std::to_string(k));
    return script;
}

std::vector<std::string> repeated(const std::string& op, int times)
{
    return std::vector<std::string>(static_cast<size_t>(times), op);
}

// "from from-1 ... to"
std::string labelsDown(int from, int to)
{
    std::string labels;
    for (int k = from; k >= to; --k)
        labels += (labels.empty() ? "" : " ") + std::to_string(k);
    return labels;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(SliceEditHistory, UndoAndRedoFollowTheScript)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> script;
        std::string results;
        int current, undoable, redoable;
    };
    const Case cases[] = {
        {"undone to the start and redone to the end",
         {"e1", "e2", "e3", "u", "u", "u", "u", "r", "r", "r", "r"},
         "2 1 0 - 1 2 3 -",
         3,
         3,
         0},
        {"a new edit forgets what could be redone",
         {"e1", "e2", "u", "e5", "r", "u", "u", "u"},
         "1 - 1 0 -",
         0,
         0,
         2},
        {"an edit that changes nothing is no step", {"e1", "e1", "u", "u"}, "0 -", 0, 0, 1},
        {"another break starts a new history", {"e1", "e2", "u", "c", "u", "r"}, "1 - -", 1, 0, 0},
        {"a step undoes to what was there just before it, edited or not",
         {"e1", "x9", "e2", "u", "u", "r", "r"},
         "9 0 1 2",
         2,
         2,
         0},
        {"64 steps are kept, the oldest go first", edits(1, 70) + repeated("u", 65), labelsDown(69, 6) + " -",
         6, 0, 64},
        {"after the bound, redo still reaches the newest",
         edits(1, 70) + repeated("u", 64) + repeated("r", 64) + std::vector<std::string>{"r"}, "", 70, 64, 0},
    };
    for (const auto& c : cases)
    {
        const ScriptRun run(c.script);
        if (!c.results.empty())
        {
            EXPECT_EQ(run.results, c.results) << c.what;
        }
        EXPECT_EQ(run.current, c.current) << c.what;
        EXPECT_EQ(run.history.undoableSteps(), c.undoable) << c.what;
        EXPECT_EQ(run.history.redoableSteps(), c.redoable) << c.what;
        EXPECT_EQ(run.history.canUndo(), c.undoable > 0) << c.what;
        EXPECT_EQ(run.history.canRedo(), c.redoable > 0) << c.what;
    }
}

TEST(SliceEditHistory, TheSliceModeRidesAlongButMakesNoStepOfItsOwn)
{
    SliceEditHistory history;
    history.record(mapNumber(1, false), mapNumber(1, true)); // AUTO that found the same boundaries
    EXPECT_FALSE(history.canUndo());

    history.record(mapNumber(1, false), mapNumber(2, true));
    const auto undone = history.undo();
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(labelOf(*undone), 1);
    EXPECT_FALSE(undone->fromHits);
    const auto redone = history.redo();
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(labelOf(*redone), 2);
    EXPECT_TRUE(redone->fromHits);
}

TEST(SliceEditHistory, MapsWithTheSameBoundariesAreTheSameSlices)
{
    const auto a = mapNumber(3);
    EXPECT_TRUE(a.sameSlices(mapNumber(3)));
    EXPECT_FALSE(a.sameSlices(mapNumber(4)));
    EXPECT_FALSE(a.sameSlices({}));

    SliceEditHistory history;
    history.record({}, mapNumber(1)); // nothing to go back to
    history.record(mapNumber(1), {});
    EXPECT_FALSE(history.canUndo());
}
