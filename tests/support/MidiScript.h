/*
 * Collects MIDI events on one absolute sample timeline and hands them out block by block. The
 * note, controller and clock helpers all go through add(), and fillBlock() then picks the events
 * of one block. Add all events before the first fillBlock(), which sorts them once. Blocks can be
 * requested in any order or repeatedly, as filling removes nothing from the script.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// MIDI events at absolute sample times, cut into per-block buffers as a host would deliver them.
class MidiScript
{
public:
    void add(int64_t sample, const juce::MidiMessage& message) { events.push_back({sample, message}); }

    void noteOn(int64_t sample, int note, int velocity = 100, int channel = 1)
    {
        add(sample, juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity)));
    }
    void noteOff(int64_t sample, int note, int channel = 1)
    {
        add(sample, juce::MidiMessage::noteOff(channel, note));
    }
    void controller(int64_t sample, int number, int value, int channel = 1)
    {
        add(sample, juce::MidiMessage::controllerEvent(channel, number, value));
    }
    void clockStart(int64_t sample) { add(sample, juce::MidiMessage::midiStart()); }
    void clockContinue(int64_t sample) { add(sample, juce::MidiMessage::midiContinue()); }
    void clockStop(int64_t sample) { add(sample, juce::MidiMessage::midiStop()); }
    void clockPulse(int64_t sample) { add(sample, juce::MidiMessage::midiClock()); }

    // 24 pulses per quarter note at `bpm` from `from` to `to`, optionally jittered (samples).
    template <typename Jitter>
    void clockPulses(int64_t from, int64_t to, double bpm, double sampleRate, Jitter jitter)
    {
        // Samples between pulses: 120 bpm at 48000 Hz gives 48000 * 60 / 2880 = 1000.
        const double interval = sampleRate * 60.0 / (bpm * 24.0);
        for (int64_t k = 0;; ++k)
        {
            // Computed from k rather than by adding intervals, so neither rounding nor jitter
            // accumulates over a long run.
            const auto t = from + static_cast<int64_t>(std::llround(k * interval + jitter()));
            // The jittered time decides, so the first pulse landing at or past the end stops the
            // run.
            if (t >= to)
                break;
            // Negative jitter could place an early pulse before the start; it is moved to the
            // start instead.
            clockPulse(std::max(from, t));
        }
    }
    void clockPulses(int64_t from, int64_t to, double bpm, double sampleRate)
    {
        clockPulses(from, to, bpm, sampleRate, [] { return 0.0; });
    }

    // The events of [start, start + numSamples), in time order, at block-relative positions.
    void fillBlock(juce::MidiBuffer& buffer, int64_t start, int numSamples)
    {
        if (!sorted)
        {
            // Stable, so events at the same sample keep the order in which they were added.
            std::stable_sort(events.begin(), events.end(),
                             [](const Event& a, const Event& b) { return a.sample < b.sample; });
            sorted = true;
        }
        buffer.clear();
        // Finds the first event at or after the block's start. For a block of 512 samples from
        // 512, an event at 600 lands at position 88, and one at 1024 is left for the next block.
        auto e = std::lower_bound(events.begin(), events.end(), start,
                                  [](const Event& event, int64_t t) { return event.sample < t; });
        for (; e != events.end() && e->sample < start + numSamples; ++e)
            buffer.addEvent(e->message, static_cast<int>(e->sample - start));
    }

private:
    struct Event
    {
        int64_t sample;
        juce::MidiMessage message;
    };
    std::vector<Event> events;
    bool sorted = false;
};
