#pragma once

#include "editor/VorloAudioProcessorEditor.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/MouseScript.h"
#include "support/TempDirectory.h"

#include <cmath>
#include <memory>
#include <stdexcept>

// A prepared processor with a known break in its player and its window open at the default size,
// run as a host runs it: an audio device calls it from a thread of its own for the harness's
// lifetime (unless the test renders the blocks itself) while the test pumps the message loop.
// Every store and the home folder point into a temporary folder for the harness's lifetime.
struct EditorHarness
{
    static constexpr double sampleRate = 48000.0;
    enum class Audio
    {
        device,   // a device thread renders throughout
        byTheTest // the test renders blocks itself, or brings a device of its own
    };

    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    std::unique_ptr<VorloAudioProcessor> processor = std::make_unique<VorloAudioProcessor>();
    std::unique_ptr<VorloAudioProcessorEditor> editor;
    std::unique_ptr<AudioDeviceThread> device;

    explicit EditorHarness(double breakSeconds = 2.0, Audio audio = Audio::device)
    {
        processor->setRateAndBufferSizeDetails(sampleRate, 512);
        processor->prepareToPlay(sampleRate, 512);
        if (breakSeconds > 0.0)
            processor->getPlayer().installBuffer(makeBreak(breakSeconds), sampleRate);
        // One block lets the processor cut the break into its "numSlices" slices.
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        processor->processBlock(block, midi);
        processor->processDeferredChanges();
        editor = std::make_unique<VorloAudioProcessorEditor>(*processor);
        if (audio == Audio::device)
            device = std::make_unique<AudioDeviceThread>(*processor);
    }

    // A new instance in place of the old one, as after a restart of the host; the window closes
    // first and the audio goes on with the new instance.
    void restartProcessor()
    {
        editor.reset();
        const bool audio = device != nullptr;
        device.reset();
        processor = std::make_unique<VorloAudioProcessor>();
        processor->setRateAndBufferSizeDetails(sampleRate, 512);
        processor->prepareToPlay(sampleRate, 512);
        if (audio)
            device = std::make_unique<AudioDeviceThread>(*processor);
    }

    ~EditorHarness()
    {
        device.reset();
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
        processor.reset();
    }

    // Clicks decaying from every quarter second, so the peaks have a known shape.
    static std::shared_ptr<const juce::AudioBuffer<float>> makeBreak(double seconds)
    {
        const int length = static_cast<int>(sampleRate * seconds);
        auto audio = std::make_shared<juce::AudioBuffer<float>>(2, length);
        const int hitSpacing = static_cast<int>(sampleRate / 4.0);
        for (int i = 0; i < length; ++i)
        {
            const float envelope = std::exp(-static_cast<float>(i % hitSpacing) / 2000.0f);
            const float tone = std::sin(static_cast<float>(i) * 0.05f);
            audio->setSample(0, i, 0.8f * envelope * tone);
            audio->setSample(1, i, -0.6f * envelope * tone);
        }
        return audio;
    }

    // A descendant of the window by component id, of the expected type.
    template <typename Type> Type& find(const juce::String& id)
    {
        auto* found = dynamic_cast<Type*>(findById(*editor, id));
        if (found == nullptr)
            throw std::runtime_error(("no control " + id).toStdString());
        return *found;
    }

    bool has(const juce::String& id) { return findById(*editor, id) != nullptr; }

    // Position of a control in window coordinates.
    juce::Rectangle<int> boundsInWindow(const juce::String& id)
    {
        auto& c = find<juce::Component>(id);
        return editor->getLocalArea(c.getParentComponent(), c.getBounds());
    }

    // Clicks a button as the user would and lets the click's message arrive.
    void click(const juce::String& id)
    {
        find<juce::Button>(id).triggerClick();
        pumpMessages(30);
    }

    // Presses and releases a button with the mouse: its click has run when this returns, before any
    // message (a worker it starts may finish within one turn of the message loop).
    void press(const juce::String& id)
    {
        auto& button = find<juce::Button>(id);
        MouseScript(button).click(static_cast<float>(button.getWidth()) * 0.5f);
    }

    // Clicks a control through the window's peer, as the window system delivers a click: mouse
    // listeners on the control hear it too. Puts the window on the (virtual) screen first.
    void clickOnScreen(const juce::String& id)
    {
        if (!editor->isOnDesktop())
        {
            editor->addToDesktop(0);
            editor->setVisible(true);
        }
        auto* peer = editor->getPeer();
        if (peer == nullptr)
            throw std::runtime_error("the window has no peer");
        const auto at = boundsInWindow(id).getCentre().toFloat();
        for (const int buttons : {0, static_cast<int>(juce::ModifierKeys::leftButtonModifier), 0})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                                   juce::ModifierKeys(buttons), juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, mouseTime += 40);
    }

    // Types into a number input and presses return.
    void type(const juce::String& id, const juce::String& text)
    {
        auto& label = find<juce::Label>(id);
        label.showEditor();
        auto* textEditor = label.getCurrentTextEditor();
        if (textEditor == nullptr)
            throw std::runtime_error(("input " + id + " did not open for typing").toStdString());
        textEditor->selectAll();
        textEditor->insertTextAtCaret(text);
        textEditor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        pumpMessages(20); // the editor reports return asynchronously
    }

    float value(Param p) const { return processor->params().value(p); }

private:
    juce::int64 mouseTime = juce::Time::currentTimeMillis();

    static juce::Component* findById(juce::Component& root, const juce::String& id)
    {
        for (auto* child : root.getChildren())
        {
            if (child->getComponentID() == id)
                return child;
            if (auto* found = findById(*child, id))
                return found;
        }
        return nullptr;
    }
};
