/*
 * Checks the table that links MIDI controller numbers to interface controls, from learning and
 * lookup to saving as a tree. Mappings enter either by arming a control and assigning the next
 * controller, or by replacing the whole table from a tree. The two routes notify differently: an
 * assignment only leaves a change pending until it is dispatched, while tree loads, removals and
 * clears call the change callback at once. The last two tests check that the audio-side calls
 * allocate nothing and never see a half-edited table.
 */
#include "presets/CCLearnManager.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using ControlID = CCLearnManager::ControlID;

namespace
{
// Keeps the pairs exactly as given, duplicates and out-of-range numbers included, so tests can
// hand over bad trees. The type can be overridden to build a tree the manager should reject.
juce::ValueTree mappingsTree(std::initializer_list<std::pair<int, int>> entries,
                             const char* type = "CCMappings")
{
    juce::ValueTree tree(type);
    for (const auto& [control, cc] : entries)
    {
        juce::ValueTree child("Mapping");
        child.setProperty("control", control, nullptr);
        child.setProperty("cc", cc, nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}

// Keeps the order of the children, so comparing with an expected list checks the ordering of the
// saved state as well as its contents.
std::vector<std::pair<int, int>> entriesOf(const juce::ValueTree& state)
{
    std::vector<std::pair<int, int>> result;
    for (const auto& child : state)
        result.emplace_back(static_cast<int>(child["control"]), static_cast<int>(child["cc"]));
    return result;
}

std::vector<ControlID> toVector(const CCLearnManager::ControlList& list)
{
    return {list.begin(), list.end()};
}
} // namespace

// Follows one learned mapping across the two threads: arming, assignment on the audio side, then
// dispatch on the message side, where the callback finally runs.
TEST(CCLearnManager, LearnedControllerIsAssignedAndChangeReachesMessageThreadOnce)
{
    CCLearnManager manager;
    int changes = 0;
    manager.onChange = [&] { ++changes; };

    manager.beginLearning(ControlID::joltKnob);
    manager.beginLearning(ControlID::breakKnob); // re-arming replaces the armed control
    ASSERT_TRUE(manager.isLearning());
    EXPECT_EQ(manager.getLearningControl(), ControlID::breakKnob);

    manager.assignLearnedController(21);

    EXPECT_FALSE(manager.isLearning());
    // Only the control armed last gets controller 21. The one armed before it reads -1, the value
    // for a control with no mapping.
    EXPECT_EQ(manager.getMappedController(ControlID::breakKnob), 21);
    EXPECT_EQ(manager.getMappedController(ControlID::joltKnob), -1);
    EXPECT_EQ(changes, 0) << "the audio thread must not run the change callback";

    // The first call delivers the pending change and uses it up, so the second finds nothing to do
    // and the count stays at 1.
    manager.dispatchPendingChange();
    manager.dispatchPendingChange();
    EXPECT_EQ(changes, 1);
}

// A control has one controller at a time, so learning 11 must also take the control off the list
// for 10. Otherwise both knobs would drive it.
TEST(CCLearnManager, RelearningMovesControlToNewController)
{
    CCLearnManager manager;
    manager.beginLearning(ControlID::rateDial);
    manager.assignLearnedController(10);
    manager.beginLearning(ControlID::rateDial);
    manager.assignLearnedController(11);

    EXPECT_EQ(manager.getMappedController(ControlID::rateDial), 11);
    EXPECT_TRUE(manager.controlsForController(10).empty());
    EXPECT_EQ(toVector(manager.controlsForController(11)), std::vector<ControlID>{ControlID::rateDial});
}

TEST(CCLearnManager, ControllerSharedByControlsDrivesAllInControlOrder)
{
    CCLearnManager manager;
    // The entries are deliberately out of order. Controller 21 is given for controls 33, 1 and 0,
    // and the lookup must return them as 0, 1, 33.
    manager.setState(mappingsTree({{33, 21}, {1, 21}, {5, 22}, {0, 21}}));

    EXPECT_EQ(toVector(manager.controlsForController(21)),
              (std::vector<ControlID>{ControlID::joltKnob, ControlID::breakKnob, ControlID::joltReroll}));
    EXPECT_EQ(toVector(manager.controlsForController(22)), std::vector<ControlID>{ControlID::pitchPreserve});
    EXPECT_TRUE(manager.controlsForController(23).empty());
}

// The worst case for the list's size: every control answers to controller 7, and none may be cut
// off or out of place.
TEST(CCLearnManager, EveryControlOnOneControllerFitsTheList)
{
    CCLearnManager manager;
    juce::ValueTree tree("CCMappings");
    for (int control = 0; control < CCLearnManager::numControls; ++control)
        tree.appendChild(mappingsTree({{control, 7}}).getChild(0).createCopy(), nullptr);
    manager.setState(tree);

    const auto list = manager.controlsForController(7);
    ASSERT_EQ(list.size(), CCLearnManager::numControls);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(static_cast<int>(list[i]), i);
}

// Each row loads a tree over an existing table and reads the state back, so it covers the rules
// for reading and the order of writing together.
TEST(CCLearnManager, SetStateReplacesMappingsByTheTreeRules)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        std::vector<std::pair<int, int>> expected;
    };

    // One good entry followed by one without a controller and one without a control. Only the
    // first may survive, so a bad child does not spoil the rest.
    juce::ValueTree malformed = mappingsTree({{3, 20}});
    juce::ValueTree noCc("Mapping");
    noCc.setProperty("control", 4, nullptr);
    juce::ValueTree noControl("Mapping");
    noControl.setProperty("cc", 5, nullptr);
    malformed.appendChild(noCc, nullptr);
    malformed.appendChild(noControl, nullptr);

    // Numbers held as strings, as they are after a tree has been read from XML.
    juce::ValueTree textValues("CCMappings");
    juce::ValueTree textChild("Mapping");
    textChild.setProperty("control", "6", nullptr);
    textChild.setProperty("cc", "64", nullptr);
    textValues.appendChild(textChild, nullptr);

    const Case cases[] = {
        {"listed in control order", mappingsTree({{6, 64}, {3, 20}}), {{3, 20}, {6, 64}}},
        {"later child for one control wins", mappingsTree({{2, 1}, {2, 9}}), {{2, 9}}},
        {"controller numbers are not range-checked", mappingsTree({{0, 300}, {1, -5}}), {{0, 300}, {1, -5}}},
        {"controls outside the table are dropped", mappingsTree({{34, 1}, {-1, 2}, {8, 3}}), {{8, 3}}},
        {"children missing control or cc are skipped", malformed, {{3, 20}}},
        {"text values convert to numbers", textValues, {{6, 64}}},
        {"another tree type clears everything", mappingsTree({{1, 2}}, "Other"), {}},
        {"an invalid tree clears everything", juce::ValueTree(), {}},
    };

    for (const auto& c : cases)
    {
        CCLearnManager manager;
        // Controls 10 and 11 appear in no row, so if a load merged with the old table instead of
        // replacing it, they would show up in the result.
        manager.setState(mappingsTree({{10, 99}, {11, 98}}));
        int changes = 0;
        // Installed after the first load so that the count covers only the call under test. A load
        // that ends up clearing the table must notify once too.
        manager.onChange = [&] { ++changes; };

        manager.setState(c.tree);

        EXPECT_EQ(entriesOf(manager.getState()), c.expected) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
    }
}

TEST(CCLearnManager, StateRoundTripsAndHasMappingsType)
{
    CCLearnManager source;
    // Includes controller 0, which is a real mapping and must survive; -1 is what marks a control
    // as unmapped. The entries go in unsorted and come back as 0, 17, 30.
    source.setState(mappingsTree({{30, 1}, {0, 127}, {17, 0}}));

    CCLearnManager copy;
    copy.setState(source.getState());

    EXPECT_EQ(copy.getState().getType().toString(), "CCMappings");
    EXPECT_TRUE(copy.getState().isEquivalentTo(source.getState()));
    EXPECT_EQ(entriesOf(copy.getState()), (std::vector<std::pair<int, int>>{{0, 127}, {17, 0}, {30, 1}}));
}

TEST(CCLearnManager, RemovingAndClearingMappingsNotifies)
{
    CCLearnManager manager;
    manager.setState(mappingsTree({{3, 20}, {6, 64}}));
    int changes = 0;
    manager.onChange = [&] { ++changes; };

    manager.removeMapping(ControlID::reverse);
    EXPECT_EQ(manager.getMappedController(ControlID::reverse), -1);
    EXPECT_EQ(manager.getMappedController(ControlID::autoButton), 20);
    EXPECT_EQ(changes, 1);

    manager.clearAllMappings();
    // Clearing leaves an empty tree that still has its type, so it can be saved and loaded like
    // any other state.
    EXPECT_EQ(manager.getState().getNumChildren(), 0);
    EXPECT_EQ(manager.getState().getType().toString(), "CCMappings");
    EXPECT_EQ(changes, 2);
}

TEST(CCLearnManager, CancelledLearningAssignsNothingLater)
{
    CCLearnManager manager;
    manager.beginLearning(ControlID::volume);
    manager.cancelLearning();
    EXPECT_FALSE(manager.isLearning());
    EXPECT_EQ(manager.getMappedController(ControlID::volume), -1);
}

// The call stores the new value and returns the previous one, starting from 0 for each controller.
// Controller 8 in between must not disturb 7, which still returns the 100 stored earlier.
TEST(CCLearnManager, LastValueExchangeTracksEachController)
{
    CCLearnManager manager;
    EXPECT_EQ(manager.exchangeLastValue(7, 100), 0);
    EXPECT_EQ(manager.exchangeLastValue(8, 30), 0);
    EXPECT_EQ(manager.exchangeLastValue(7, 20), 100);
    EXPECT_EQ(manager.exchangeLastValue(127, 64), 0);
    EXPECT_EQ(manager.exchangeLastValue(127, 0), 64);
    // Numbers that are not controllers are ignored rather than read out of bounds.
    EXPECT_EQ(manager.exchangeLastValue(128, 5), 0);
    EXPECT_EQ(manager.exchangeLastValue(-1, 5), 0);
}

TEST(CCLearnManager, LabelsAndKinds)
{
    EXPECT_EQ(CCLearnManager::getControlLabel(ControlID::breakKnob), "BREAK knob");
    EXPECT_EQ(CCLearnManager::getControlLabel(ControlID::fileNavigator), "FILE NAVIGATOR");
    EXPECT_EQ(CCLearnManager::getControlLabel(ControlID::joltReroll), "JOLT REROLL");
    // 34 is one past the last control, and the lookup must answer with a fallback label instead of
    // reading beyond its table.
    EXPECT_EQ(CCLearnManager::getControlLabel(static_cast<ControlID>(34)), "Unknown");

    for (int control = 0; control < CCLearnManager::numControls; ++control)
    {
        // The buttons are controls 3 to 10, 31 and 33. Inserting or reordering controls shifts
        // these numbers, and with them the control numbers in saved mappings.
        const bool button = (control >= 3 && control <= 10) || control == 31 || control == 33;
        EXPECT_EQ(CCLearnManager::isButtonControl(static_cast<ControlID>(control)), button) << control;
    }
}

TEST(CCLearnManager, AudioThreadOperationsDoNotAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";

    CCLearnManager manager;
    manager.onChange = [] {};
    // Building trees and loading them allocates, so all of it happens before counting is armed.
    manager.setState(mappingsTree({{1, 21}, {2, 21}, {3, 22}}));

    size_t allocations = 0;
    int found = 0;
    {
        AllocationCounter::ScopedArm arm;
        for (int i = 0; i < 1000; ++i)
        {
            manager.exchangeLastValue(i % 128, i % 128);
            found += manager.controlsForController(21).size();
            // Arms controls 3 to 33 in turn, for example i = 30 gives 33 and i = 31 gives 3 again.
            // Controls 1 and 2 are left out so that controller 21 keeps both of its mappings, and
            // the assigned numbers 100 to 127 never reach 21 either.
            manager.beginLearning(static_cast<ControlID>(3 + i % 31));
            manager.assignLearnedController(100 + i % 28);
        }
        // Copied out while still armed, so the expectations below can run after counting has ended
        // and their own allocations do not matter.
        allocations = AllocationCounter::count();
    }
    EXPECT_EQ(allocations, 0u);
    // Two controls found in each of 1000 passes. This shows that the lookups did real work while
    // nothing was allocated.
    EXPECT_EQ(found, 2000);
}

// Exercises the lock between audio-thread lookups and message-thread edits (meaningful under TSan).
TEST(CCLearnManager, AudioThreadLookupsDuringEditsStayConsistent)
{
    CCLearnManager manager;
    std::atomic<bool> stop{false};
    std::atomic<int> badLists{0};

    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                // Every state written below maps controller 5 to both controls 0 and 1 or to neither.
                const auto size = manager.controlsForController(5).size();
                // A size of 1 would mean the lookup saw an edit half done. It is only counted here
                // and checked after the join.
                if (size != 0 && size != 2)
                    ++badLists;
                manager.exchangeLastValue(5, size);
            }
        });

    for (int i = 0; i < 2000; ++i)
    {
        // Alternates between the full and the empty table so that lookups keep meeting an edit in
        // progress.
        if (i % 2 == 0)
            manager.setState(mappingsTree({{0, 5}, {1, 5}}));
        else
            manager.clearAllMappings();
        manager.dispatchPendingChange();
        (void)manager.getState();
    }

    // Must be set before the join, since the audio loop ends only when it sees this flag.
    stop = true;
    audio.join();
    EXPECT_EQ(badLists.load(), 0);
}
