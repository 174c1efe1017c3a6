#include "processor/SliceEditRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace
{
// Map k has one inner boundary at k / 1000.
SliceEditHistory::State mapNumber(int k)
{
    return {SliceMap::fromPositions({0.0f, static_cast<float>(k) / 1000.0f, 1.0f}), false};
}

int labelOf(const SliceEditHistory::State& state)
{
    return static_cast<int>(std::lround(state.slices->positions()[1] * 1000.0f));
}

// Plays a script of gestures against a recorder whose player holds map `current`, as the session
// does. "m7" a drag's move to map 7, "d" the drag's end, "e7" an edit to map 7, "s" a detection
// starts, "f7" it lands with map 7, "n" it ends with nothing, "x7" a change nobody edited (the
// audio thread dividing a typed count), "u" undo, "r" redo, "l:a" break a loaded by the user,
// "t:a" by a tunnel. Returns what each undo and redo put back, "-" for nothing.
std::string play(const std::string& script)
{
    int current = 0;
    SliceEditRecorder recorder([&current] { return mapNumber(current); });
    std::string results;
    const auto install = [&current](const SliceEditHistory::State& s) { current = labelOf(s); };

    std::istringstream words(script);
    std::string word;
    while (words >> word)
    {
        const char op = word[0];
        const auto arg = word.substr(op == 'l' || op == 't' ? 2 : 1);
        switch (op)
        {
            case 'm':
                recorder.dragMoving();
                current = std::stoi(arg);
                break;
            case 'd':
                recorder.dragEnded();
                break;
            case 'e':
            {
                const auto before = recorder.beginEdit();
                current = std::stoi(arg);
                recorder.endEdit(before);
                break;
            }
            case 's':
                recorder.detectionStarted(recorder.beginEdit());
                break;
            case 'f':
                current = std::stoi(arg);
                recorder.detectionEnded();
                break;
            case 'n':
                recorder.detectionEnded();
                break;
            case 'x':
                current = std::stoi(arg);
                break;
            case 'l':
            case 't':
                current = 0;
                recorder.breakLoaded(arg, op == 't');
                break;
            default:
            {
                const bool done = op == 'u' ? recorder.undo(install) : recorder.redo(install);
                results += (results.empty() ? "" : " ") + (done ? std::to_string(current) : std::string("-"));
            }
        }
    }
    return results;
}
} // namespace

TEST(SliceEditRecorder, GesturesBecomeStepsPerBreak)
{
    struct Case
    {
        const char* what;
        const char* script;
        const char* results;
    };
    const Case cases[] = {
        {"the moves of a drag are one step", "m1 m2 m3 d u u", "0 -"},
        {"a drag whose end never came ends at the next edit", "m1 m2 e5 u u u", "2 0 -"},
        {"or at an undo", "m1 m2 u u", "0 -"},
        {"a drag that moved nothing is no step", "d u", "-"},
        {"a detection is one step from where it started", "s x4 f7 u u r", "0 - 7"},
        {"a drag made while it runs comes first", "s m2 d f7 u u u", "2 0 -"},
        {"a typed count whose detection found nothing", "s x4 n u u", "0 -"},
        {"an undo while it runs: the result lands on what the undo put back", "e1 s u f7 u u", "0 0 -"},
        {"another break starts afresh", "l:a e1 l:b u", "-"},
        {"the same break loaded again starts afresh", "l:a e1 l:a u", "-"},
        {"a tunnel there and back brings the history back", "l:a e1 e2 t:b e3 t:a u u u", "1 0 -"},
        {"a jump on within the tunnel keeps it parked", "l:a e1 t:b t:c t:a u u", "0 -"},
        {"a user's load in the tunnel drops it", "l:a e1 t:b l:a u", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(play(c.script), c.results) << c.what;
}
