/*
 * Checks that a transport carried forward between rare host reports sounds the same as one
 * reported in every block. SparsePlayHead stands between the scripted play head and the processor
 * and withholds positions according to a policy. render() applies the timeline() events at their
 * exact samples and returns the whole output for comparison. The last test drives CarriedTransport
 * directly, calling advance() with the samples that have passed before it asks positionFor() for
 * the new position.
 */
#include "processor/CarriedTransport.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// How often a host tells the plug-in where its transport is.
enum class Reports
{
    everyBlock,
    atChangesOnly,    // start, locate, tempo change, stop (as LV2 hosts do)
    aboutOnceASecond, // at changes, and once a second in between
    never
};

const char* nameOf(Reports r)
{
    switch (r)
    {
        case Reports::everyBlock:
            return "every block";
        case Reports::atChangesOnly:
            return "at changes only";
        case Reports::aboutOnceASecond:
            return "about once a second";
        case Reports::never:
            return "never";
    }
    return "";
}

// The scripted transport, handed to the processor only in the blocks the policy reports.
class SparsePlayHead : public juce::AudioPlayHead
{
public:
    // Keeps references to the transport and the sample position, so both must outlive this object.
    // The position has to be a reference: it moves on during the render, and a copy would never
    // reach the next once-a-second report.
    SparsePlayHead(const ScriptedPlayHead& transport, Reports policy, const int64_t& samplePosition)
        : host(transport), reports(policy), position(samplePosition)
    {
    }

    // Call after each scripted change; the next query then reports it, unless the policy is never.
    void transportChanged() { changed = true; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        // 48000 samples are one second at the rate used here. A report for any reason restarts
        // that second, because lastReport is updated below.
        const bool report = reports == Reports::everyBlock || changed ||
                            (reports == Reports::aboutOnceASecond && position - lastReport >= 48000);
        if (reports == Reports::never || !report)
            return {};
        changed = false;
        lastReport = position;
        return host.getPosition();
    }

private:
    const ScriptedPlayHead& host;
    Reports reports;
    const int64_t& position;
    // Starts true so that the first query reports. Mutable because getPosition() is const in
    // JUCE's interface, yet each report uses up the flag.
    mutable bool changed = true;
    mutable int64_t lastReport = 0;
};

struct TransportEvent
{
    int64_t at;
    std::function<void(ScriptedPlayHead&)> change;
};

// Starts mid-beat, locates, changes tempo, jumps back as a loop does, stops and starts again.
const std::vector<TransportEvent>& timeline()
{
    // Entries must stay in ascending order of sample position, since render() walks through them
    // once with a single index.
    static const std::vector<TransportEvent> events{
        {0,
         [](ScriptedPlayHead& t)
         {
             t.setTempo(174.0);
             t.jumpTo(3.3);
             t.play(true);
         }},
        {96000, [](ScriptedPlayHead& t) { t.jumpTo(16.0); }},
        {168000, [](ScriptedPlayHead& t) { t.setTempo(140.0); }},
        {240000, [](ScriptedPlayHead& t) { t.jumpTo(8.25); }},
        {288000, [](ScriptedPlayHead& t) { t.play(false); }},
        {321600, [](ScriptedPlayHead& t) { t.play(true); }},
    };
    return events;
}

constexpr int length = 48000 * 8;

juce::AudioBuffer<float> render(Reports reports, int blockSize, bool withPlayHead = true)
{
    ProcessorHarness h;
    SparsePlayHead sparse(h.playHead, reports, h.position);
    h.processor->setPlayHead(withPlayHead ? &sparse : nullptr);
    h.set(Param::targetBPM, 174.0f);
    h.set(Param::sequencerSwing, 30.0f);
    h.set(Param::sequencerNumSteps, 16.0f);
    h.set(Param::sequencerStepDuration, 1.0f);

    juce::AudioBuffer<float> out(2, length);
    h.outStart = 0;
    size_t next = 0;
    const auto& events = timeline();
    while (h.position < length)
    {
        // Applies every event that is due before the block is rendered, so the block already
        // starts from the new transport state.
        for (; next < events.size() && events[next].at <= h.position; ++next)
        {
            events[next].change(h.playHead);
            sparse.transportChanged();
        }
        // Blocks are cut short at the next event so that a change falls on the same sample at
        // every block size. With blocks of 1000, the one starting at 321000 has only 600 samples,
        // because play resumes at 321600.
        const auto until = next < events.size() ? events[next].at : static_cast<int64_t>(length);
        const int n = static_cast<int>(std::min<int64_t>(blockSize, until - h.position));
        h.block(n, &out);
        // Delivered after every block, so deferred changes land at the same points in every render
        // instead of depending on a timer.
        h.processor->processDeferredChanges();
    }
    // The sparse play head is destroyed before the harness, being declared after it, so the
    // processor must let go of it first.
    h.processor->setPlayHead(nullptr);
    return out;
}

// Expects two channels in both buffers and at least as many samples in the second as in the first.
// A result of 0 means that every sample compares equal.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}
} // namespace

// A host that reports its transport only when it changes, or now and then, makes the same sound
// as one that reports every block, sample for sample, at every block size.
TEST(CarriedTransport, SparseReportsPlayExactlyAsReportsEveryBlock)
{
    for (const int blockSize : {32, 64, 100, 256, 1000, 2048})
    {
        SCOPED_TRACE(testing::Message() << "blocks of " << blockSize);
        const auto reference = render(Reports::everyBlock, blockSize);
        // Silent renders would match each other too, so the reference must be audible before the
        // comparison means anything.
        ASSERT_GT(reference.getMagnitude(0, 0, length), 0.1f) << "the host transport should play steps";
        for (const auto reports : {Reports::atChangesOnly, Reports::aboutOnceASecond})
            EXPECT_EQ(largestDifference(reference, render(reports, blockSize)), 0.0f) << nameOf(reports);
    }
}

// A host that never reported leaves the processor as it is without a play head.
TEST(CarriedTransport, AHostThatNeverReportedIsNoHostTransport)
{
    EXPECT_EQ(largestDifference(render(Reports::never, 256), render(Reports::everyBlock, 256, false)), 0.0f);
}

TEST(CarriedTransport, CarriesPlayingPositionsAndHoldsStoppedOnes)
{
    using Info = juce::AudioPlayHead::PositionInfo;
    // The sample time stays at 1000 in every report, so the expected positions below can come only
    // from the reported beat, the tempo and the samples advanced.
    const auto report = [](bool playing, double ppq, double bpm)
    {
        Info info;
        info.setIsPlaying(playing);
        info.setPpqPosition(ppq);
        info.setBpm(bpm);
        info.setTimeInSamples(1000);
        return juce::Optional<Info>(info);
    };

    CarriedTransport transport;
    EXPECT_FALSE(transport.positionFor({}, rate).hasValue()) << "nothing before the first report";

    struct Step
    {
        const char* what;
        juce::Optional<Info> reported;
        int samplesBefore;
        bool playing;
        double ppq;
    };
    // 120 beats a minute are two a second, so one quarter lasts 48000 / 2 = 24000 samples.
    const double quarterAt120 = 24000.0;
    // Each row continues from the one before. Advancing 12000 samples at 120 BPM adds half a
    // quarter, 4.0 to 4.5; at 60 BPM, 48000 samples add one, 34 to 35. The fourth row's report is
    // 0.2 samples ahead of the carried 6.5, about 0.000008 quarters, which the check's tolerance
    // of 1e-9 would expose if it were adopted.
    const Step steps[] = {
        {"a start is taken as reported", report(true, 4.0, 120.0), 0, true, 4.0},
        {"no report: one block on", {}, 12000, true, 4.5},
        {"no report: the next block on", {}, 24000, true, 5.5},
        {"a report within half a sample keeps the carry", report(true, 6.5 + 0.2 / quarterAt120, 120.0),
         24000, true, 6.5},
        {"a locate re-anchors", report(true, 32.0, 120.0), 480, true, 32.0},
        {"and carries on from there", {}, 48000, true, 34.0},
        {"a tempo change re-anchors", report(true, 34.0, 60.0), 0, true, 34.0},
        {"carried at the new tempo", {}, 48000, true, 35.0},
        {"a stop is taken as reported", report(false, 35.5, 60.0), 24000, false, 35.5},
        {"stopped, nothing moves", {}, 96000, false, 35.5},
    };
    for (const auto& step : steps)
    {
        // Must come before the query: the samples belong to the time between the previous position
        // and this one.
        transport.advance(step.samplesBefore);
        const auto position = transport.positionFor(step.reported, rate);
        ASSERT_TRUE(position.hasValue()) << step.what;
        EXPECT_EQ(position->getIsPlaying(), step.playing) << step.what;
        EXPECT_NEAR(*position->getPpqPosition(), step.ppq, 1.0e-9) << step.what;
    }

    transport.reset();
    EXPECT_FALSE(transport.positionFor({}, rate).hasValue()) << "a reset forgets the host";

    // A host that reports its sample position and tempo but no beat (jalv under JACK transport).
    Info framesOnly;
    framesOnly.setIsPlaying(true);
    framesOnly.setBpm(120.0);
    framesOnly.setTimeInSamples(96000);
    // With no beat reported, the position follows from time and tempo: 96000 samples are two
    // seconds, which is four quarters at 120 BPM.
    EXPECT_NEAR(*transport.positionFor(framesOnly, rate)->getPpqPosition(), 4.0, 1.0e-9);
    transport.advance(12000);
    EXPECT_NEAR(*transport.positionFor({}, rate)->getPpqPosition(), 4.5, 1.0e-9) << "and carried on";
}
