#pragma once

#include "processor/LoopRenderer.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class VorloAudioProcessor;

// The LOOP export: renders what the instrument would play now on a worker thread and writes it as
// a WAV file, with a MIDI file of its steps beside it, in the temporary folder. The window starts a
// render when its button is pressed and drags the file once it is there. Failures go to
// `onFailure` with a text for the user.
//
// Message thread only.
class LoopExportController
{
public:
    enum class Format
    {
        audio,
        midi
    };

    LoopExportController(VorloAudioProcessor& processor, std::function<juce::String()> breakName,
                         std::function<void(const juce::String&)> onFailure);
    ~LoopExportController();

    // Where the files go; the system's temporary folder unless replaced.
    void setFolder(std::function<juce::File()> folderIn) { folder = std::move(folderIn); }
    void setBars(int bars) noexcept { barsToRender = LoopRenderer::validBars(bars); }
    int getBars() const noexcept { return barsToRender; }
    // The BREAK dice of every render start from this, so a render of unchanged settings repeats.
    void setSeed(uint32_t value) noexcept { seed = value; }
    uint32_t getSeed() const noexcept { return seed; }

    // Starts rendering what plays now and returns the render's ticket; 0 when nothing is loaded
    // (the failure is told). A render still under way is given up for the new one.
    int startRender();
    bool isRendering() const noexcept;
    // The file of render `ticket` once it is written; none while it runs, or when it failed.
    juce::File fileFor(int ticket, Format format) const;

    // Told on the message thread when a render's files are written (or it failed).
    std::function<void(int ticket)> onFinished;

private:
    struct Outcome
    {
        int ticket = 0;
        juce::File audio, midi;
        juce::String error;
    };
    class Worker;

    bool finishedTicket(int ticket) const noexcept { return last.ticket == ticket; }
    void finished(Outcome outcome);
    void stopWorker();

    VorloAudioProcessor& processor;
    std::function<juce::String()> breakName;
    std::function<void(const juce::String&)> onFailure;
    std::function<juce::File()> folder;
    int barsToRender = 4;
    uint32_t seed;
    int nextTicket = 1;
    std::unique_ptr<Worker> worker;
    Outcome last;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LoopExportController)
    JUCE_DECLARE_NON_COPYABLE(LoopExportController)
};
