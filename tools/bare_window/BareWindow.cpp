// An empty JUCE application window of the plug-in window's size, with the stand-alone app's title
// bar buttons: what any JUCE window costs on this display before it draws or plays anything.
// play-check measures it beside the stand-alone app, so the window's own cost can be told apart.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class EmptyContent : public juce::Component
{
public:
    EmptyContent() { setSize(840, 550); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkgrey); }
};

class BareWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "vorlo_bare_window"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow>("bare window", juce::Colours::black,
                                                        juce::DocumentWindow::minimiseButton |
                                                            juce::DocumentWindow::closeButton);
        window->setContentOwned(new EmptyContent(), true);
        window->setVisible(true);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION(BareWindowApplication)
