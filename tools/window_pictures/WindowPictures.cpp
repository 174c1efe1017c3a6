// Renders the window into PNGs for the README: the first look without a sample, then a loaded break
// in the simplified, advanced and settings views, the settings scrolled down to the MIDI CC table,
// and a restored session whose break has gone missing, each at display scale 1 and 2.
//   vorlo_window_pictures [output folder, default docs]

#include "editor/OptionsDialog.h"
#include "processor/MissingBreakFinder.h"
#include "support/EditorHarness.h"
#include "support/SyntheticAudio.h"
#include "support/TestAudioFile.h"

#include <iostream>

namespace
{
bool render(juce::Component& window, const juce::File& folder, const juce::String& name)
{
    for (int scale : {1, 2})
    {
        const auto image =
            window.createComponentSnapshot(window.getLocalBounds(), true, static_cast<float>(scale));
        const auto file = folder.getChildFile(name + (scale == 2 ? "@2x" : "") + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }
        std::cout << file.getFullPathName() << " " << image.getWidth() << " x " << image.getHeight() << "\n";
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argc > 1 ? argv[1] : "docs");
    folder.createDirectory();

    // No break in the player yet; the harness keeps every store and HOME in a temporary folder. The
    // tool renders the blocks itself, so every picture shows the same play position.
    EditorHarness h(0.0, EditorHarness::Audio::byTheTest);
    bool ok = render(*h.editor, folder, "window-empty");

    const double rate = EditorHarness::sampleRate;
    const auto breakFile = h.stores.root().file("break_174bpm.wav");
    const auto audio =
        SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(174.0, 2), rate, 2 * 4 * 60.0 / 174.0, 2);
    TestAudioFile::write(breakFile, audio, rate);
    h.editor->attemptFilePreload(breakFile);
    pumpMessagesUntil([&] { return h.editor->getCurrentFilePath().isNotEmpty() && !h.editor->isLoading(); },
                      10000);
    if (h.editor->getCurrentFilePath().isEmpty())
    {
        std::cerr << "the break did not load\n";
        return 1;
    }

    h.find<juce::Slider>("breakKnob").setValue(35.0, juce::sendNotificationSync);
    h.find<juce::Slider>("joltKnob").setValue(8.0, juce::sendNotificationSync);
    h.processor->getPlayer().triggerSlice(5, true);
    juce::AudioBuffer<float> block(2, 512);
    for (int i = 0; i < 12; ++i)
        h.processor->getPlayer().processBlock(block);
    pumpMessages(100); // the refresh draws the play position

    ok = ok && render(*h.editor, folder, "window-simplified");
    h.click("mode");
    ok = ok && render(*h.editor, folder, "window-advanced");
    h.click("settings");
    ok = ok && render(*h.editor, folder, "window-settings");

    // The panel is taller than the window: its column scrolls.
    auto& viewport = h.find<OptionsDialog>("options").getViewport();
    viewport.setViewPosition(0, h.find<juce::Component>("options.section.MIDI CC MAPPINGS").getY() - 10);
    ok = ok && render(*h.editor, folder, "window-settings-scrolled");
    h.click("settings");

    // A session whose break went away after it was saved, and the search nearby that found nothing.
    // A folder of a fixed name, so that the picture's text is the same every time.
    const auto movedFrom = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getChildFile("VORLO pictures")
                               .getChildFile("Breaks");
    movedFrom.deleteRecursively();
    const auto goneFile = movedFrom.getChildFile("2019").getChildFile("amen_edit_170bpm.wav");
    goneFile.getParentDirectory().createDirectory();
    // Another break than the one loaded before, or the search would find that one in its folder.
    TestAudioFile::write(
        goneFile,
        SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(170.0, 2), rate, 2 * 4 * 60.0 / 170.0, 2), rate);
    h.editor->attemptFilePreload(goneFile);
    pumpMessagesUntil(
        [&]
        { return h.editor->getCurrentFilePath() == goneFile.getFullPathName() && !h.editor->isLoading(); },
        10000);
    juce::MemoryBlock saved;
    h.processor->getStateInformation(saved);
    goneFile.deleteFile();
    h.processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const auto& finder = h.processor->getSession().getMissingBreak();
    pumpMessagesUntil([&] { return finder.getPhase() == MissingBreakFinder::Phase::notFound; }, 15000);
    pumpMessages(100);
    ok = ok && finder.getPhase() == MissingBreakFinder::Phase::notFound &&
         render(*h.editor, folder, "window-missing");
    movedFrom.getParentDirectory().deleteRecursively();
    return ok ? 0 : 1;
}
