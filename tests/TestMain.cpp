#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h> // last: its macros (None, Bool, Status) must not reach other headers

namespace
{
// Without a JUCEApplication JUCE leaves Xlib's default handler in place, which ends the process on
// any protocol error (a bare Xvfb answers some of JUCE's atom requests with BadAtom).
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Fails any test that leaves a trace in the real "~/.config/VORLO": tests point HOME and the
// VORLO_*_DIR variables at temporary folders. The folder is named before any test can move HOME.
class RealHomeGuard : public ::testing::EmptyTestEventListener
{
public:
    RealHomeGuard()
        : folder(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config/VORLO"))
    {
    }

    void OnTestStart(const ::testing::TestInfo&) override { before = snapshot(); }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (snapshot() != before)
            ADD_FAILURE() << "the test wrote into the real " << folder.getFullPathName();
    }

private:
    juce::StringArray snapshot() const
    {
        juce::StringArray entries;
        if (!folder.exists())
            return entries;
        entries.add(folder.getFullPathName());
        for (const auto& entry :
             juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
            entries.add(entry.getFile().getFullPathName() + " " + juce::String(entry.getFileSize()) + " " +
                        juce::String(entry.getModificationTime().toMilliseconds()));
        entries.sort(false);
        return entries;
    }

    juce::File folder;
    juce::StringArray before;
};
} // namespace

// JUCE's message manager exists for the whole run so processors, timers and workers behave as in a host.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    XSetErrorHandler(ignoreXError);
    auto* guard = new RealHomeGuard;

    // Every processor reads its preset slots as it is made: a home of the run's own for tests that
    // do not set one up themselves.
    const TempDirectory home;
    const ScopedEnvironmentVariable homeVariable("HOME", home.path().getFullPathName());
    const ScopedEnvironmentVariable presets("VORLO_PRESET_DIR", home.file("presets").getFullPathName());
    const ScopedEnvironmentVariable ccPresets("VORLO_CC_PRESET_DIR",
                                              home.file("cc-presets").getFullPathName());
    const ScopedEnvironmentVariable slices("VORLO_SLICE_DIR", home.file("slices").getFullPathName());
    const ScopedEnvironmentVariable sessions("VORLO_SESSION_DIR", home.file("sessions").getFullPathName());
    juce::ScopedJuceInitialiser_GUI juce;

    // End events reach listeners in reverse order: the guard, appended after the printer, reports
    // before the printer prints the test's verdict.
    ::testing::UnitTest::GetInstance()->listeners().Append(guard);
    return RUN_ALL_TESTS();
}
