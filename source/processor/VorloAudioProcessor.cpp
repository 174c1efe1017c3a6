#include "processor/VorloAudioProcessor.h"

#include "processor/ParameterLayout.h"

namespace
{
std::mt19937 makeSeededGenerator()
{
    std::random_device device;
    return std::mt19937(device());
}
} // namespace

VorloAudioProcessor::VorloAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "VorloParams", createParameterLayout()), handles(parameters),
      effectRng(makeSeededGenerator())
{
    formatManager.registerBasicFormats();

    defaultState = parameters.copyState();

    startTimer(33);
}

VorloAudioProcessor::~VorloAudioProcessor()
{
    stopTimer();
}

void VorloAudioProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    player.prepare(sampleRate, maximumBlockSize);

    prevMidiMode = handles.asInt(Param::midiSequencing);
    prevSequencerEnabled = handles.isOn(Param::sequencerEnabled);

    if (needsResetOnPrepare)
        resetPlaybackStateAfterLoad();
}

void VorloAudioProcessor::releaseResources()
{
    player.releaseResources();
}

bool VorloAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void VorloAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    juce::ignoreUnused(midi);

    buffer.clear();
    player.processBlock(buffer);

    prevMidiMode = handles.asInt(Param::midiSequencing);
    prevSequencerEnabled = handles.isOn(Param::sequencerEnabled);
    sampleCounter += buffer.getNumSamples();
}

juce::AudioProcessorEditor* VorloAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

void VorloAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ignoreUnused(destData);
}

void VorloAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    juce::ignoreUnused(data, sizeInBytes);
}

void VorloAudioProcessor::deferParameterChange(juce::RangedAudioParameter* parameter, float normalisedValue,
                                               bool asGesture)
{
    pendingChanges.push(parameter, normalisedValue, asGesture);
}

void VorloAudioProcessor::processDeferredChanges()
{
    pendingChanges.drain(
        [](const PendingParameterChange& change)
        {
            if (change.state == PendingParameterChange::setValueAsGesture)
            {
                change.parameter->beginChangeGesture();
                change.parameter->setValueNotifyingHost(change.normalisedValue);
                change.parameter->endChangeGesture();
            }
            else
            {
                change.parameter->setValueNotifyingHost(change.normalisedValue);
            }
        });
}

void VorloAudioProcessor::setParameterDeferred(Param p, float realValue)
{
    if (auto* parameter = handles.parameter(p))
        deferParameterChange(parameter, parameter->convertTo0to1(realValue), false);
}

void VorloAudioProcessor::setParameterNow(Param p, float normalisedValue)
{
    if (auto* parameter = handles.parameter(p))
    {
        parameter->setValue(normalisedValue);
        deferParameterChange(parameter, normalisedValue, false);
    }
}

void VorloAudioProcessor::resetPlaybackStateAfterLoad()
{
    {
        const juce::ScopedLock sl(player.getLock());
        player.resetPlaybackStateUnlocked();
        player.skipNextSequencerStep = false;
    }
    player.setSequencerEnabled(false, true);

    if (auto* sequencer = handles.parameter(Param::sequencerEnabled))
        if (std::abs(sequencer->getValue()) > 0.000001f)
            sequencer->setValueNotifyingHost(0.0f);

    hostWasPlaying = false;
    hostNeverPlayed = true;
    needsResetOnPrepare = false;
    lastHostPpq = -1.0;
    nextStepPpq = -1.0;
}

void VorloAudioProcessor::setLastLoadedFilePath(const juce::String& path)
{
    if (path == lastLoadedFilePath)
        return;

    lastLoadedFilePath = path;
    parameters.state.setProperty("loadedFile", path, nullptr);
    updateHostDisplay();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorloAudioProcessor();
}
