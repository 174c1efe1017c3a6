#pragma once

#include "processor/VorloAudioProcessor.h"
#include "support/MidiScript.h"
#include "support/ScriptedPlayHead.h"

#include <cmath>
#include <functional>
#include <memory>

// Drives the real processor like a host: a scripted transport, MIDI cut into blocks, and a test
// break loaded into the player (two seconds whose every slice sounds different).
struct ProcessorHarness
{
    static constexpr double sampleRate = 48000.0;

    std::unique_ptr<VorloAudioProcessor> processor = std::make_unique<VorloAudioProcessor>();
    ScriptedPlayHead playHead{sampleRate};
    MidiScript midi;
    int64_t position = 0;
    juce::MidiBuffer blockMidi;

    // `announceRate` false plays a host that calls prepareToPlay without telling the processor
    // its rate any other way.
    explicit ProcessorHarness(int maximumBlockSize = 4096, bool withPlayHead = true, bool announceRate = true)
    {
        blockMidi.ensureSize(4096);
        if (withPlayHead)
            processor->setPlayHead(&playHead);
        if (announceRate)
            processor->setRateAndBufferSizeDetails(sampleRate, maximumBlockSize);
        processor->prepareToPlay(sampleRate, maximumBlockSize);
        loadTestBreak();
        processor->processDeferredChanges();
    }

    ~ProcessorHarness() { processor->setPlayHead(nullptr); }

    void loadTestBreak(int seconds = 2)
    {
        const int length = static_cast<int>(sampleRate) * seconds;
        auto audio = std::make_shared<juce::AudioBuffer<float>>(2, length);
        for (int i = 0; i < length; ++i)
        {
            // A tone whose pitch rises through the file, so any two positions sound different.
            const double t = i / sampleRate;
            const auto v = static_cast<float>(
                0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * (200.0 * t + 150.0 * t * t)));
            audio->setSample(0, i, v);
            audio->setSample(1, i, -v);
        }
        processor->getPlayer().installBuffer(std::move(audio), sampleRate);
    }

    // Loads other audio as a new file while nothing plays.
    void loadBreak(juce::AudioBuffer<float> audio, double audioRate = sampleRate)
    {
        processor->getPlayer().installBuffer(std::make_shared<juce::AudioBuffer<float>>(std::move(audio)),
                                             audioRate);
    }

    juce::RangedAudioParameter& parameter(Param p) { return *processor->params().parameter(p); }

    // Sets a parameter as the host would, by its real value.
    void set(Param p, float realValue)
    {
        auto& prm = parameter(p);
        prm.setValueNotifyingHost(prm.convertTo0to1(realValue));
    }
    float value(Param p) const { return processor->params().value(p); }

    // Renders one block; its output is appended to `out` when given.
    void block(int numSamples, juce::AudioBuffer<float>* out = nullptr)
    {
        juce::AudioBuffer<float> buffer(2, numSamples);
        midi.fillBlock(blockMidi, position, numSamples);
        processor->processBlock(buffer, blockMidi);
        if (out != nullptr)
            for (int c = 0; c < 2; ++c)
                out->copyFrom(c, static_cast<int>(position - outStart), buffer, c, 0, numSamples);
        playHead.advance(numSamples);
        position += numSamples;
    }

    // Renders `total` samples in blocks of the sizes `blockSize(i)` gives; returns the output.
    juce::AudioBuffer<float> render(int total, const std::function<int(int)>& blockSize)
    {
        juce::AudioBuffer<float> out(2, total);
        out.clear();
        outStart = position;
        const int64_t end = position + total;
        for (int i = 0; position < end; ++i)
            block(static_cast<int>(std::min<int64_t>(blockSize(i), end - position)), &out);
        return out;
    }

    int64_t outStart = 0;
};
