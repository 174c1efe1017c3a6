/*
 * Moves between the breaks of one folder by buttons, keys, the navigator slider, requests set on
 * the processor, and tunnels that jump away and come back. Each test builds its own folder and
 * window, loads a starting break, triggers a move, waits for loading to end and then asks which
 * break is current. The answer comes from the editor's path and is checked against the length of
 * the player's buffer. A move that starts from the message loop needs some pumping before that
 * wait, because a load that has not begun looks the same as one that has finished.
 */
#include "support/EditorHarness.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

namespace
{
// The window on a folder of breaks named in mixed case, with a text file and a folder named like
// audio among them. Each break has its own length, so the player tells which one it holds.
struct WindowOnAFolder
{
    // Declared before folder, whose initialiser uses it: members are initialised in the order of
    // declaration.
    EditorHarness h;
    juce::File folder = h.stores.root().file("breaks");
    // In the order the window lists them: by name, ignoring case.
    const std::vector<juce::String> names{"A.WAV", "b.wav", "C.wav", "d.Flac"};

    WindowOnAFolder()
    {
        folder.createDirectory();
        for (size_t i = 0; i < names.size(); ++i)
            TestAudioFile::write(folder.getChildFile(names[i]), TestAudioFile::makeTone(2, lengthOf(i)),
                                 48000.0);
        // None of these three may be listed. If one were, the navigator's maximum would exceed 3
        // and the wrap from the last break would land elsewhere.
        folder.getChildFile("notes.txt").replaceWithText("not a break");
        folder.getChildFile("e.wav.txt").replaceWithText("not a break either");
        folder.getChildFile("folder.wav").createDirectory();
    }

    // Gives 24000, 25000, 26000 and 27000 samples for the four names, so no two breaks can be
    // confused.
    static int lengthOf(size_t index) { return 24000 + 1000 * static_cast<int>(index); }

    // A failed ASSERT leaves this helper but not the calling test, which goes on with whatever was
    // loaded before.
    void load(const juce::String& name)
    {
        ASSERT_TRUE(h.editor->attemptFilePreload(folder.getChildFile(name)));
        settle();
    }

    // Gives up after ten seconds without failing by itself; the checks that follow have to notice
    // a load that never ended.
    void settle()
    {
        pumpMessagesUntil([this] { return !h.editor->isLoading(); }, 10000);
    }

    // The name of the loaded break, checked against what the player holds.
    juce::String current()
    {
        // A name outside the list is returned without a length check, so callers must still
        // compare the result with the break they expect.
        const auto name = juce::File(h.editor->getCurrentFilePath()).getFileName();
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (names[i] == name)
            {
                EXPECT_EQ(h.processor->getPlayer().getBufferLength(), lengthOf(i)) << name;
            }
        }
        return name;
    }

    juce::Slider& navigator() { return h.find<juce::Slider>("fileNavigator"); }
};

// Counts the loads that reach the processor.
class LoadCounter : private juce::ValueTree::Listener
{
public:
    // Counts from its construction on, so create it after the starting break has loaded.
    explicit LoadCounter(VorloAudioProcessor& p) : state(p.getValueTreeState().state)
    {
        state.addListener(this);
    }
    ~LoadCounter() override { state.removeListener(this); }
    int loads = 0;

private:
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        // A ValueTree reports a property only when its value changes, so loading the same path
        // twice in a row would count once.
        loads += property == juce::Identifier("loadedFile") ? 1 : 0;
    }
    // A copy shares the processor's data, but listeners belong to the ValueTree object they were
    // added to. The counter therefore keeps its own copy and removes itself from that same object.
    juce::ValueTree state;
};
} // namespace

TEST(WindowNavigation, ArrowButtonsAndKeysStepThroughTheFolderAndWrap)
{
    WindowOnAFolder w;
    auto& previous = w.h.find<juce::Button>("previousFile");
    EXPECT_FALSE(previous.isEnabled()); // nothing loaded yet
    EXPECT_FALSE(w.h.find<juce::Button>("nextFile").isEnabled());

    w.load("b.wav");
    EXPECT_TRUE(previous.isEnabled());
    // Positions are zero-based indexes into the sorted list: four breaks give a maximum of 3, and
    // b.wav sits at 1.
    EXPECT_EQ(w.navigator().getMaximum(), 3.0);
    EXPECT_EQ(w.navigator().getValue(), 1.0);

    struct Step
    {
        const char* how;
        const char* expected;
    };
    // Each step starts where the one before ended, so the rows cannot be reordered. Both the
    // buttons and the keys cross the end of the list in each direction, between d.Flac and A.WAV.
    const Step steps[] = {{">", "C.wav"},    {">", "d.Flac"},     {">", "A.WAV"},     {"<", "d.Flac"},
                          {"left", "C.wav"}, {"right", "d.Flac"}, {"right", "A.WAV"}, {"left", "d.Flac"}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(juce::String(step.how) + " to " + step.expected);
        const juce::String how(step.how);
        if (how == ">" || how == "<")
            w.h.click(how == ">" ? "nextFile" : "previousFile");
        else
            EXPECT_TRUE(w.h.editor->keyPressed(
                juce::KeyPress(how == "left" ? juce::KeyPress::leftKey : juce::KeyPress::rightKey)));
        w.settle();
        EXPECT_EQ(w.current(), step.expected);
        // The distance from the start of names is the expected slider value, such as 2 for C.wav.
        EXPECT_EQ(w.navigator().getValue(),
                  std::find(w.names.begin(), w.names.end(), step.expected) - w.names.begin());
    }
}

TEST(WindowNavigation, TheNavigatorLoadsOnlyWhereItRestsAndFollowsALearnedController)
{
    WindowOnAFolder w;
    w.load("A.WAV");
    LoadCounter counter(*w.h.processor);

    // A fast scrub across the whole folder, as a drag delivers it.
    for (const double value : {1.0, 2.0, 3.0, 2.0})
        w.navigator().setValue(value, juce::sendNotificationSync);
    // The navigator loads once it has come to rest, so time has to pass before settle can see a
    // load. Of the values 1, 2, 3, 2 just the last counts: index 2, C.wav.
    pumpMessages(100);
    w.settle();
    EXPECT_EQ(w.current(), "C.wav");
    EXPECT_EQ(counter.loads, 1);

    struct Move
    {
        float fraction;
        const char* expected;
    };
    // The fractions span the whole list: 0 is the first break, 1 the last, and 0.4 of the maximum
    // 3 is 1.2, which selects index 1, b.wav.
    for (const auto& move : {Move{0.0f, "A.WAV"}, Move{1.0f, "d.Flac"}, Move{0.4f, "b.wav"}})
    {
        SCOPED_TRACE(move.fraction);
        // The value goes in before the flag that announces it, so whoever sees the request finds
        // the new position. The window clears the flag when it takes the request, as checked
        // below.
        w.h.processor->getWindowRequests().fileNavigatorValue = move.fraction;
        w.h.processor->getWindowRequests().fileNavigatorRequested = true;
        pumpMessages(150);
        w.settle();
        EXPECT_FALSE(w.h.processor->getWindowRequests().fileNavigatorRequested.load());
        EXPECT_EQ(w.current(), move.expected);
    }
}

TEST(WindowNavigation, ABreakTriggeredTunnelReturnsAfterItsDuration)
{
    WindowOnAFolder w;
    w.load("C.wav");
    auto& tunnel = w.h.find<juce::Button>("tunnel");
    w.h.processor->params().setNotifyingHost(Param::tunnelDistance, 1.0f);
    w.h.processor->params().setNotifyingHost(Param::tunnelDurationMs, 600.0f);

    w.h.processor->getWindowRequests().tunnelRequested = true;
    pumpMessagesUntil([&] { return w.h.processor->getWindowRequests().tunnelActive.load(); }, 1000);
    // Taken once the tunnel is seen to be active, slightly after it began, so the measured time
    // can fall short of 600 ms. The lower bound of 550 allows for that, and the upper one for slow
    // polling and loading.
    const auto began = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(w.h.processor->getWindowRequests().tunnelActive.load());
    EXPECT_FALSE(w.h.processor->getWindowRequests().tunnelRequested.load());
    EXPECT_EQ(tunnel.getButtonText(), "TUNNELING!");
    w.settle();
    const auto away = w.current();
    EXPECT_TRUE(away == "b.wav" || away == "d.Flac") << away; // one step either way

    pumpMessagesUntil([&] { return !w.h.processor->getWindowRequests().tunnelActive.load(); }, 3000);
    const auto ended = juce::Time::getMillisecondCounterHiRes() - began;
    EXPECT_GE(ended, 550.0);
    EXPECT_LT(ended, 1500.0);
    // The tunnel stops being active before the break it returns to has necessarily loaded, so wait
    // again before asking for it.
    w.settle();
    EXPECT_EQ(w.current(), "C.wav");
    EXPECT_EQ(tunnel.getButtonText(), "TUNNEL!");
}

TEST(WindowNavigation, AManualTunnelLastsWhileTunnelIsOn)
{
    WindowOnAFolder w;
    w.load("b.wav");
    w.h.processor->params().setNotifyingHost(Param::tunnelDistance, 1.0f);
    w.h.processor->params().setNotifyingHost(Param::tunnelDurationMs, 100.0f); // not for manual tunnels

    w.h.click("mode"); // the advanced controls, where TUNNEL! is
    w.h.click("tunnel");
    ASSERT_TRUE(w.h.processor->params().isOn(Param::tunnelEnabled));
    // Lets the window notice the switched parameter and start its load before settle looks for
    // one.
    pumpMessages(80);
    w.settle();
    EXPECT_TRUE(w.h.processor->getWindowRequests().tunnelActive.load());
    const auto away = w.current();
    EXPECT_TRUE(away == "A.WAV" || away == "C.wav") << away;

    // Eight times the 100 ms duration set above: a tunnel that obeyed it would have returned by
    // now.
    pumpMessages(800);
    EXPECT_TRUE(w.h.processor->getWindowRequests().tunnelActive.load());
    EXPECT_EQ(w.current(), away);

    // The second click switches the parameter off again, which is what ends a manual tunnel and
    // brings back b.wav.
    w.h.click("tunnel");
    pumpMessages(80);
    w.settle();
    EXPECT_FALSE(w.h.processor->getWindowRequests().tunnelActive.load());
    EXPECT_EQ(w.current(), "b.wav");
}
