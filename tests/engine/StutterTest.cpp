/*
 * Runs the stutter sample by sample against a real voice, buffer bank and time-stretcher, without
 * rendering audio. StutterScene owns these parts and is also the restarter the stutter calls back:
 * run() ticks the stutter, a due tick leads to repeat(), and that calls restartSlice(), which
 * notes the sample and starts a fresh head. Tests fill in the settings, call request() to start or
 * withdraw a run, advance it with run(), and then read the restart times, the current head and the
 * stutter's state. A run must be requested before run() has any effect beyond moving the sample
 * count.
 */
#include "engine/Stutter.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// A playing voice on one second of audio in four slices, with the stutter handed what it acts on.
// Each repeat restarts the slice as a forced trigger would: a fresh head at the slice's start with
// the stutter's crossfade.
struct StutterScene : Stutter::Restarter
{
    BufferBank bank;
    Voice voice;
    GrainStretcher stretcher;
    RateGain headRateGain;
    Stutter stutter;
    std::vector<int> restartedAt; // sample indices
    // Keeps counting over several run() calls, also while the stutter is inactive, so restart
    // times stay on one time line.
    int now = 0;

    explicit StutterScene(Stutter::Settings settings)
    {
        ReleaseList released;
        bank.replaceMain(PlayerTestSupport::makeConstant(1, 48000, 0.1f), released);
        voice.prepare(rate);
        stretcher.prepare(rate);
        stutter.prepare(rate);
        stutter.setSettings(settings);
        // Slice 1 spans 0.25 to 0.5 of 48000 samples, 12000 to 24000, so the position set next
        // lies inside it.
        voice.startStep(1, {0.25f, 0.5f}, false, headRateGain, bank);
        voice.current().position = 12345.0; // where the run will start every repeat
        // Neither value is 1, so a test can tell the head's own values being restored from a plain
        // reset. They are set after startStep(), which begins a fresh head.
        voice.current().rateMultiplier = 0.75f;
        voice.current().gain = 0.5f;
    }

    // The stutter's changes land in these same members, which is what lets the tests read the
    // outcome from `voice`, `stretcher` and `headRateGain`.
    Stutter::Scene scene() { return {voice, bank, stretcher, headRateGain}; }

    // Called from inside Stutter::repeat(). The new head begins at the slice's start, 12000; the
    // tests expect the stutter to move it to the run's own position afterwards.
    void restartSlice(int sliceIndex) noexcept override
    {
        restartedAt.push_back(now);
        voice.startStep(sliceIndex, {0.25f, 0.5f}, false, headRateGain, bank);
        voice.current().crossfadeOverride = stutter.crossfadeSamples();
    }

    // Starting and withdrawing take the same two calls: the first passes the wish on, the second
    // acts on it. The tempo matters when a run starts, as it sets the repeat interval.
    void request(bool on, float bpm = 120.0f)
    {
        stutter.setRequested(on, scene());
        stutter.startOrEnd(scene(), bpm);
    }

    // Runs the per-sample part for `samples` samples; returns the volume target after each repeat.
    std::vector<float> run(int samples)
    {
        std::vector<float> targets;
        for (int i = 0; i < samples; ++i, ++now)
            if (stutter.isActive() && stutter.tick())
            {
                // repeat() may end the run instead of restarting the slice, so a target is kept
                // only when a restart was really noted.
                const auto before = restartedAt.size();
                stutter.repeat(scene(), *this);
                if (restartedAt.size() != before)
                    targets.push_back(stutter.state().volumeTarget);
            }
        return targets;
    }
};

// Four repeats a beat at 120 BPM put 24000 / 4 = 6000 samples between repeats, the spacing most
// tests count on. Level and pitch both start at 0, so equal ends of 0 give a flat run.
Stutter::Settings sweep(int times, float volumeEndDb, float pitchEnd)
{
    Stutter::Settings s;
    s.times = times;
    s.rate = 4.0f;
    s.volumeStartDb = 0.0f;
    s.volumeEndDb = volumeEndDb;
    s.pitchStart = 0.0f;
    s.pitchEnd = pitchEnd;
    return s;
}
} // namespace

TEST(Stutter, RepeatsSweepLevelAndPitchFromStartToEnd)
{
    struct Case
    {
        const char* name;
        Stutter::Settings settings;
        std::vector<float> expectedDb;
        std::vector<float> expectedSemitones;
    };
    // Start and end differ in both level and pitch, so the result shows which one a lone repeat
    // takes.
    Stutter::Settings single = sweep(1, -12.0f, 12.0f);
    single.volumeStartDb = -6.0f;
    single.pitchStart = 7.0f;
    // The sweep is linear in dB and semitones over the gaps between repeats: four repeats have
    // three gaps, so -12 dB falls by 4 a repeat and the last lands on the end value. One repeat
    // has no gap to divide by and stays at the start.
    const Case cases[] = {
        {"four repeats, 0 to -12 dB and 0 to +12", sweep(4, -12.0f, 12.0f), {0, -4, -8, -12}, {0, 4, 8, 12}},
        {"two repeats go straight to the end values", sweep(2, -6.0f, -24.0f), {0, -6}, {0, -24}},
        {"a single repeat uses the start values", single, {-6}, {7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StutterScene s(c.settings);
        s.request(true);
        ASSERT_TRUE(s.stutter.isActive());

        std::vector<float> rates;
        for (size_t r = 0; r < c.expectedDb.size(); ++r)
        {
            // The first repeat is due on the run's first sample. After that one sample, each
            // further 6000 reach exactly the next repeat, so every call yields one target.
            const auto targets = s.run(r == 0 ? 1 : 6000);
            ASSERT_EQ(targets.size(), 1u) << "repeat " << r;
            EXPECT_NEAR(juce::Decibels::gainToDecibels(targets[0]), c.expectedDb[r], 1e-4) << "repeat " << r;
            const auto& head = s.voice.current();
            // Twelve semitones double the speed and -24 quarter it. The sweep replaces the head's
            // earlier 0.75 instead of multiplying it: 0 semitones gives 1.
            EXPECT_NEAR(head.rateMultiplier, std::pow(2.0f, c.expectedSemitones[r] / 12.0f), 1e-5)
                << "repeat " << r;
            // Where the run began, not the slice's start at 12000.
            EXPECT_DOUBLE_EQ(head.position, 12345.0);
            EXPECT_FLOAT_EQ(head.gain, 0.5f); // the gain the run began with
            EXPECT_FALSE(head.wrapWholeBuffer);
        }
        EXPECT_EQ(s.stutter.state().repeats, static_cast<int>(c.expectedDb.size()));
    }
}

TEST(Stutter, RepeatsFollowTheTempoAndRate)
{
    struct Case
    {
        const char* name;
        float bpm;
        float repeatsPerBeat;
        int expectedInterval;
    };
    // The interval is the beat in samples divided by the repeats per beat: at 90 BPM a beat is
    // 32000 samples. Without a tempo the beat is 24000 samples, so two repeats give 12000.
    const Case cases[] = {
        {"120 BPM, four a beat", 120.0f, 4.0f, 6000},
        // Without a tempo (only reachable inside the unit) the beat is taken as half a second.
        {"no tempo takes a half-second beat", 0.0f, 2.0f, 12000},
        {"no tempo, four a beat", 0.0f, 4.0f, 6000},
        {"90 BPM, one a beat", 90.0f, 1.0f, 32000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto settings = sweep(3, 0.0f, 0.0f);
        settings.rate = c.repeatsPerBeat;
        StutterScene s(settings);
        s.request(true, c.bpm);
        EXPECT_DOUBLE_EQ(s.stutter.state().intervalSamples, c.expectedInterval);
        // Covers the three repeats but stops one sample short of the point where the run would
        // end.
        s.run(3 * c.expectedInterval);
        const std::vector<int> expected = {0, c.expectedInterval, 2 * c.expectedInterval};
        EXPECT_EQ(s.restartedAt, expected);
    }
}

TEST(Stutter, RepeatCrossfadeIsBoundedByTheSlice)
{
    struct Case
    {
        float crossfadeMs;
        int expected; // samples at 48 kHz; the slice is 12000 samples long
    };
    // 48 samples per millisecond: 30 ms is 1440. 2000 ms would be 96000 and is cut to the slice's
    // 12000; 0 ms still gives 48, the same as 1 ms.
    const Case cases[] = {{30.0f, 1440}, {1.0f, 48}, {2000.0f, 12000}, {0.0f, 48}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.crossfadeMs);
        auto settings = sweep(2, 0.0f, 0.0f);
        settings.crossfadeMs = c.crossfadeMs;
        StutterScene s(settings);
        s.request(true);
        // The length is known as soon as the run starts; the first repeat below then hands it to
        // the new head.
        EXPECT_EQ(s.stutter.crossfadeSamples(), c.expected);
        s.run(1);
        EXPECT_EQ(s.voice.current().crossfadeOverride, c.expected);
    }
}

TEST(Stutter, EndingGivesTheHeadsBackWhatTheyHad)
{
    struct Case
    {
        const char* name;
        bool withdrawEarly; // else all repeats play
        bool timestretchBefore;
        bool expectFinished;
    };
    const Case cases[] = {
        {"all repeats played", false, false, true},
        {"all repeats played, time-stretch comes back", false, true, true},
        {"request withdrawn mid-run", true, false, false},
        {"request withdrawn mid-run, time-stretch comes back", true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StutterScene s(sweep(3, -12.0f, 12.0f));
        // Set before the request, because the run suspends time-stretch at its start and gives
        // back the state it found.
        s.stretcher.setEnabledFlag(c.timestretchBefore);
        s.request(true);
        EXPECT_FALSE(s.stretcher.isEnabled()); // suspended while the run lasts
        // Repeats fall on 0, 6000 and 12000, and the last one keeps its full interval, so the run
        // ends by itself at 18000. 6001 samples stop just after the second repeat.
        s.run(c.withdrawEarly ? 6001 : 18001);
        ASSERT_EQ(s.restartedAt.size(), c.withdrawEarly ? 2u : 3u);
        if (c.withdrawEarly)
            s.request(false);

        EXPECT_FALSE(s.stutter.isActive());
        // Only a run that played out counts as finished; a withdrawn one does not.
        EXPECT_EQ(s.stutter.isFinished(), c.expectFinished);
        EXPECT_EQ(s.stretcher.isEnabled(), c.timestretchBefore);
        const auto& head = s.voice.current();
        EXPECT_FLOAT_EQ(head.rateMultiplier, 0.75f);
        EXPECT_FLOAT_EQ(head.gain, 0.5f);
        // -1 means no override, so later fades no longer use the stutter's length.
        EXPECT_EQ(head.crossfadeOverride, -1);
        // The setup wrote these values to the head alone, so finding them here shows that the end
        // of the run also stores them in the pair passed to startStep().
        EXPECT_FLOAT_EQ(s.headRateGain.rateMultiplier, 0.75f);
        EXPECT_FLOAT_EQ(s.headRateGain.gain, 0.5f);
        EXPECT_FLOAT_EQ(s.stutter.state().volumeTarget, 1.0f);
    }
}

TEST(Stutter, AFinishedRunWaitsForTheRequestToBeWithdrawn)
{
    StutterScene s(sweep(2, 0.0f, 0.0f));
    s.request(true);
    // Two repeats, on 0 and 6000, and the end at 12000.
    s.run(12001);
    ASSERT_TRUE(s.stutter.isFinished());

    // Held: no new run.
    s.request(true);
    EXPECT_FALSE(s.stutter.isActive());
    // Long enough for three more repeats if a held request could start a new run.
    s.run(20000);
    EXPECT_EQ(s.restartedAt.size(), 2u);

    // Withdrawn and requested again: a new run from where the head is now.
    s.request(false);
    EXPECT_FALSE(s.stutter.isFinished());
    // A new run takes its position afresh; the old 12345 must not come back.
    s.voice.current().position = 20000.0;
    s.request(true);
    EXPECT_TRUE(s.stutter.isActive());
    s.run(1);
    EXPECT_EQ(s.restartedAt.size(), 3u);
    EXPECT_DOUBLE_EQ(s.voice.current().position, 20000.0);
}

TEST(Stutter, RetargetAndLosingTheSliceChangeTheNextRepeat)
{
    struct Case
    {
        const char* name;
        bool retarget;
        bool loseSlice;
        int expectedRestarts; // after 100 samples past the first repeat
        bool expectActive;
    };
    const Case cases[] = {
        {"plain run: the next repeat waits for its time", false, false, 1, true},
        {"retargeted: the next repeat starts at once, from the new place", true, false, 2, true},
        {"no slice left: the run stops", false, true, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StutterScene s(sweep(4, 0.0f, 0.0f));
        s.request(true);
        s.run(1);
        if (c.retarget)
            s.stutter.retarget(30000.0, true);
        if (c.loseSlice)
        {
            s.voice.setCurrentSlice(-1);
            // Without this the next repeat would be 6000 samples away, beyond the 100 run below,
            // and the missing slice would go unnoticed.
            s.stutter.retarget(0.0, false); // makes the next repeat due at once
        }
        s.run(100);
        EXPECT_EQ(static_cast<int>(s.restartedAt.size()), c.expectedRestarts);
        EXPECT_EQ(s.stutter.isActive(), c.expectActive);
        if (c.retarget)
        {
            // The second restart uses the new position and direction, not those the run began
            // with.
            EXPECT_DOUBLE_EQ(s.voice.current().position, 30000.0);
            EXPECT_TRUE(s.voice.current().reverse);
        }
    }
}

TEST(Stutter, CancelStopsAtOnceAndDropsTheRequest)
{
    StutterScene s(sweep(4, -24.0f, 0.0f));
    s.stretcher.setEnabledFlag(true);
    s.request(true);
    s.run(6001); // two repeats; the level heads for -8 dB
    ASSERT_TRUE(s.stutter.isActive());
    // Moves the smoothed level away from 1, so that the check for a snap after cancel() has
    // something to show.
    for (int i = 0; i < 100; ++i)
        s.stutter.nextVolume();

    s.stutter.cancel(s.scene());
    EXPECT_FALSE(s.stutter.isActive());
    EXPECT_FALSE(s.stutter.isFinished());
    // Clearing the request as well keeps the cancelled run from starting again until it is asked
    // for anew.
    EXPECT_FALSE(s.stutter.state().requested);
    EXPECT_TRUE(s.stretcher.isEnabled());
    EXPECT_EQ(s.stutter.crossfadeSamples(), 0);
    EXPECT_FLOAT_EQ(s.stutter.nextVolume(), 1.0f); // snapped, not ramped
    EXPECT_FLOAT_EQ(s.voice.current().rateMultiplier, 0.75f);
}

TEST(Stutter, BraindancePansRepeatsAndCentresWhenItStops)
{
    auto settings = sweep(4, 0.0f, 0.0f);
    settings.braindance = 60.0f;
    StutterScene s(settings);
    s.request(true);
    // 60 percent becomes a pan of 0.6. Taking the pan also flips the side, so two calls in a row
    // give right, then left.
    EXPECT_FLOAT_EQ(s.stutter.takePan(), 0.6f);
    EXPECT_FLOAT_EQ(s.stutter.takePan(), -0.6f);

    s.voice.current().setPan(0.6f);
    // Leaves the heads alone while a panning run is active, or it would undo the pan of the repeat
    // now sounding.
    s.stutter.centreUnlessPanning(s.voice, s.stretcher);
    EXPECT_FLOAT_EQ(s.voice.current().pan, 0.6f); // the run pans

    // Withdrawing centres the head and restarts the alternation from the right.
    s.request(false);
    EXPECT_FLOAT_EQ(s.voice.current().pan, 0.0f);
    // A centred head plays at full level on the left, with no loss from panning.
    EXPECT_FLOAT_EQ(s.voice.current().gainLeft, 1.0f);
    s.request(true);
    EXPECT_FLOAT_EQ(s.stutter.takePan(), 0.6f);
}
