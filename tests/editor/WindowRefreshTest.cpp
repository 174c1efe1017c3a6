/*
 * Exercises the editor window against a live processor, in both directions: keys and clicks on the
 * window must change the processor, and changes made on the processor must show up in the window.
 * The tests share no state, since each builds its own EditorHarness. Much of the window's work
 * happens on timer ticks or finishes later, so a test usually changes something, pumps the message
 * loop and only then reads the result. Where nothing is pumped in between, the effect is expected
 * at once.
 */
#include "editor/ThemePalette.h"
#include "support/EditorHarness.h"
#include "support/ScopedWrapperType.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every interior boundary on a hit of the harness's break (one every eighth of its length).
bool onTheHits(const std::vector<float>& positions)
{
    // The first and last boundaries are skipped, and fewer than three positions pass trivially.
    // Scaled by 8, a hit becomes a whole number: 0.375 gives 3 and passes, while 1/3 gives 2.67,
    // is 0.33 off and fails.
    for (size_t i = 1; i + 1 < positions.size(); ++i)
        if (std::abs(positions[i] * 8.0f - std::round(positions[i] * 8.0f)) > 0.05f)
            return false;
    return true;
}

void pumpTicks(int ticks)
{
    // Ticks are counted as time, 40 for each, so two ticks pump for 80. A slow build may fit fewer
    // real ticks into that.
    pumpMessages(ticks * 40);
}
} // namespace

TEST(WindowKeys, LettersPlaySlicesDigitsFlipSwitchesAndSpaceIsTheAppsOnly)
{
    for (const bool standalone : {true, false})
    {
        SCOPED_TRACE(standalone ? "stand-alone app" : "plug-in");
        // JUCE fixes a processor's wrapper type while it is being constructed, so this has to
        // stand before the harness.
        const ScopedWrapperType wrapper(standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                   : juce::AudioProcessor::wrapperType_VST3);
        EditorHarness h;
        auto& editor = *h.editor;
        h.type("slicesInput", "4");
        ASSERT_EQ(h.processor->getPlayer().getNumSlices(), 4);

        // Text character, key code only (as some hosts send letters), either case.
        struct LetterCase
        {
            juce::KeyPress key;
            int slice;
        };
        // Letters count from a = 0 and wrap around the four slices: g is 6 % 4 = 2, z is 25 % 4 =
        // 1 and e is 4 % 4 = 0.
        const LetterCase letters[] = {{juce::KeyPress('a', {}, 'a'), 0},
                                      {juce::KeyPress('G'), 2},
                                      {juce::KeyPress('z', {}, 'z'), 1},
                                      {juce::KeyPress('E', juce::ModifierKeys::shiftModifier, 'E'), 0}};
        for (const auto& c : letters)
        {
            SCOPED_TRACE(c.key.getTextDescription());
            EXPECT_TRUE(editor.keyPressed(c.key));
            EXPECT_EQ(h.processor->getPlayer().getPlaybackSnapshot().voice.currentSlice, c.slice);
        }

        const std::pair<juce::juce_wchar, Param> switches[] = {{'1', Param::reverse},
                                                               {'2', Param::timestretchEnabled},
                                                               {'3', Param::stutterEnabled},
                                                               {'4', Param::tapeStopEnabled},
                                                               {'5', Param::pitchPreserve}};
        for (const auto& [digit, parameter] : switches)
        {
            SCOPED_TRACE(juce::String::charToString(digit));
            const juce::KeyPress key(digit, {}, digit);
            // The first press must switch the parameter on and the second off again, so this
            // relies on every listed switch being off in a new processor.
            EXPECT_TRUE(editor.keyPressed(key));
            EXPECT_TRUE(h.processor->params().isOn(parameter));
            EXPECT_TRUE(editor.keyPressed(key));
            EXPECT_FALSE(h.processor->params().isOn(parameter));
        }

        // The tunnel has no entry in the table above because its state is an atomic flag among the
        // window requests, not a parameter.
        EXPECT_TRUE(editor.keyPressed(juce::KeyPress('6', {}, '6')));
        EXPECT_TRUE(h.processor->getWindowRequests().tunnelActive.load());
        EXPECT_TRUE(editor.keyPressed(juce::KeyPress('6', {}, '6')));
        EXPECT_FALSE(h.processor->getWindowRequests().tunnelActive.load());

        const juce::KeyPress space(juce::KeyPress::spaceKey, {}, ' ');
        // The return value says whether the window took the key. In a plug-in it must be false, so
        // that space stays available to the host's transport.
        EXPECT_EQ(editor.keyPressed(space), standalone);
        EXPECT_EQ(h.processor->params().isOn(Param::sequencerEnabled), standalone);
        EXPECT_EQ(editor.keyPressed(space), standalone);
        // Off in both passes, for different reasons: the app has toggled it twice, the plug-in
        // never touched it.
        EXPECT_FALSE(h.processor->params().isOn(Param::sequencerEnabled));

        for (const auto& other : {juce::KeyPress('-', {}, '-'), juce::KeyPress(juce::KeyPress::F1Key),
                                  juce::KeyPress('7', {}, '7')})
            EXPECT_FALSE(editor.keyPressed(other)) << other.getTextDescription();
    }

    // Nothing loaded: letters are not taken.
    EditorHarness empty(0.0);
    EXPECT_FALSE(empty.editor->keyPressed(juce::KeyPress('g', {}, 'g')));
}

TEST(WindowRefresh, AutoAndEvenRequestsFromTheAudioThreadActAtTheNextTick)
{
    EditorHarness h; // hits every eighth of the break
    auto& waveform = h.find<WaveformDisplay>("waveform");
    h.type("slicesInput", "3"); // even thirds lie between the hits
    // Guards the check after AUTO: had the boundaries been on the hits already, that check would
    // pass without any slicing.
    ASSERT_FALSE(onTheHits(h.processor->getPlayer().getSlicePositions()));

    h.processor->getWindowRequests().autoSliceRequested = true;
    pumpTicks(2);
    // The tick clears the flag when it takes the request. This is checked before the wait below,
    // because isAutoSlicing() is also false while a request has not been taken, and the wait would
    // then end at once.
    EXPECT_FALSE(h.processor->getWindowRequests().autoSliceRequested.load());
    pumpMessagesUntil([&] { return !h.editor->isAutoSlicing(); }, 20000);
    EXPECT_TRUE(onTheHits(h.processor->getPlayer().getSlicePositions()));
    EXPECT_EQ(waveform.getMarkerPositions(), h.processor->getPlayer().getSlicePositions());

    h.processor->getWindowRequests().evenSlicesRequested = true;
    pumpTicks(2);
    EXPECT_FALSE(h.processor->getWindowRequests().evenSlicesRequested.load());
    // AUTO has left the slice count at 3, so the even division is back at thirds: 0, 1/3, 2/3 and
    // 1.
    EXPECT_TRUE(SliceEditController::isEvenDivision(h.processor->getPlayer().getSlicePositions(), 3));
    EXPECT_EQ(waveform.getMarkerPositions(), h.processor->getPlayer().getSlicePositions());
}

TEST(WindowRefresh, EffectButtonsShowWhatRunsAndLettingGoOfOneHoldsIt)
{
    EditorHarness h;
    h.click("mode"); // the advanced controls
    const auto palette = ThemePalette::lightMode();
    auto& reverse = h.find<juce::TextButton>("reverse");
    auto& tunnel = h.find<juce::TextButton>("tunnel");

    // Set through the parameter, not the button, so the new caption can only come from the
    // window's refresh.
    h.processor->params().setNotifyingHost(Param::reverse, 1.0f);
    pumpTicks(2);
    EXPECT_EQ(reverse.getButtonText(), "REVERSING!");
    // A running effect inverts the button: the palette's text colour becomes the fill and its
    // background colour the lettering.
    EXPECT_EQ(reverse.findColour(juce::TextButton::buttonOnColourId), palette.text.withAlpha(0.9f));
    EXPECT_EQ(reverse.findColour(juce::TextButton::textColourOnId), palette.background);
    h.processor->params().setNotifyingHost(Param::reverse, 0.0f);
    pumpTicks(2);
    EXPECT_EQ(reverse.getButtonText(), "REVERSE!");
    EXPECT_EQ(reverse.findColour(juce::TextButton::buttonOnColourId), palette.controlFill);
    EXPECT_EQ(reverse.findColour(juce::TextButton::textColourOffId), palette.text);

    EXPECT_EQ(tunnel.getButtonText(), "TUNNEL!");
    // No ticks are pumped between the key and the check, so the key press itself has to update the
    // caption.
    h.editor->keyPressed(juce::KeyPress('6', {}, '6'));
    EXPECT_EQ(tunnel.getButtonText(), "TUNNELING!");
    h.editor->keyPressed(juce::KeyPress('6', {}, '6'));
    EXPECT_EQ(tunnel.getButtonText(), "TUNNEL!");

    struct Held
    {
        const char* button;
        const char* running;
        Param parameter;
        // A reference, because std::atomic cannot be copied and the test has to read the
        // processor's live value.
        std::atomic<bool>& flag;
    };
    const Held held[] = {
        {"reverse", "REVERSING!", Param::reverse, h.processor->getWindowRequests().reverseHeld},
        {"stretch", "STRETCHING!", Param::timestretchEnabled,
         h.processor->getWindowRequests().timestretchHeld},
        {"stutter", "STUTTERING!", Param::stutterEnabled, h.processor->getWindowRequests().stutterHeld},
        {"tapeStop", "TAPESTOPPING!", Param::tapeStopEnabled, h.processor->getWindowRequests().tapeStopHeld}};
    for (const auto& c : held)
    {
        SCOPED_TRACE(c.button);
        auto& button = h.find<juce::TextButton>(c.button);
        // A click includes letting go of the button, yet the effect must go on running; the second
        // click below ends it.
        h.clickOnScreen(c.button);
        EXPECT_TRUE(c.flag.load());
        EXPECT_TRUE(h.processor->params().isOn(c.parameter));
        // The refresh shows it; slow builds (sanitizers) may need more than two ticks.
        pumpMessagesUntil([&] { return button.getButtonText() == c.running; }, 2000);
        EXPECT_EQ(button.getButtonText(), c.running);
        h.clickOnScreen(c.button);
        EXPECT_FALSE(c.flag.load());
        EXPECT_FALSE(h.processor->params().isOn(c.parameter));
    }
}

TEST(WindowRefresh, ParameterChangesReachTheLoadedFilesStoredState)
{
    EditorHarness h;
    // Stored state is looked up by the file's hash, so the test needs audio that really exists on
    // disk.
    const auto file = h.stores.root().file("stored.wav");
    ASSERT_TRUE(TestAudioFile::write(file, TestAudioFile::makeTone(2, 48000), 48000.0));
    ASSERT_TRUE(h.editor->attemptFilePreload(file));
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);

    const auto storedMode = [&]
    {
        // A fresh state for every read, and -1 when the property is missing, so a state not yet
        // written can never pass for mode 3.
        SlicePersistence::SavedState state;
        SlicePersistence::loadState(SlicePersistence::computeFileHash(file), state);
        return state.parameterState.getProperty("playbackMode", -1.0);
    };
    h.processor->params().setNotifyingHost(Param::playbackMode, 3.0f);
    // Saving lags behind the parameter change, so the store is polled. Running out of time is not
    // reported here; the check below does that.
    pumpMessagesUntil([&] { return static_cast<double>(storedMode()) == 3.0; }, 3000);
    EXPECT_EQ(static_cast<double>(storedMode()), 3.0);
}

TEST(WindowRefresh, ANewWindowTakesOverTheFileTheProcessorPlays)
{
    EditorHarness h;
    const auto folder = h.stores.root().file("breaks");
    ASSERT_TRUE(folder.createDirectory());
    for (const auto* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_TRUE(
            TestAudioFile::write(folder.getChildFile(name), TestAudioFile::makeTone(2, 24000), 48000.0));
    // The middle one of three files, so that there is a neighbour to step to on either side.
    const auto file = folder.getChildFile("b.wav");
    ASSERT_TRUE(h.editor->attemptFilePreload(file));
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);

    // Destroyed first on purpose: assigning directly would build the new window while the old one
    // still existed on the same processor.
    h.editor.reset();
    h.editor = std::make_unique<VorloAudioProcessorEditor>(*h.processor);
    // At once, with no message pumped: the instrument knows its file.
    EXPECT_EQ(h.editor->getCurrentFilePath(), file.getFullPathName());
    // Controls are looked up only now, as references taken from the old window would dangle.
    EXPECT_EQ(h.find<juce::Label>("fileInfo").getText(), "b.wav");
    EXPECT_TRUE(h.find<juce::Button>("previousFile").isEnabled());
    EXPECT_TRUE(h.find<juce::Button>("nextFile").isEnabled());
    auto& navigator = h.find<juce::Slider>("fileNavigator");
    // The navigator counts files from zero: three files give a maximum of 2, and b.wav sits at 1.
    EXPECT_EQ(navigator.getMaximum(), 2.0);
    EXPECT_EQ(navigator.getValue(), 1.0);

    // And steps on from it.
    h.editor->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
    EXPECT_EQ(h.editor->getCurrentFilePath(), folder.getChildFile("c.wav").getFullPathName());
}
