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
    juce::ScopedJuceInitialiser_GUI juce;

    // End events reach listeners in reverse order: the guard, appended after the printer, reports
    // before the printer prints the test's verdict.
    ::testing::UnitTest::GetInstance()->listeners().Append(new RealHomeGuard);
    return RUN_ALL_TESTS();
}
