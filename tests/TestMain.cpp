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
} // namespace

// JUCE's message manager exists for the whole run so processors, timers and workers behave as in a host.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    XSetErrorHandler(ignoreXError);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
