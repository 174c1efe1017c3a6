#include "analysis/TempoInference.h"

#include <gtest/gtest.h>

TEST(TempoInference, FileNameTempoNextToBpmMarker)
{
    struct Case
    {
        const char* name;
        double bpm;
    };
    const Case cases[] = {
        {"break_bpm_172.wav", 172},
        {"break bpm172.wav", 172},
        {"172bpm.wav", 172},
        {"drums-172-bpm.aif", 172},
        {"X_BPM 172", 172},
        {"amen_170bpm.wav", 170},
        {"loop 92.5 BPM.wav", 0},            // 5 is what stands before the marker
        {"rockbreak_120BPM_4bars.wav", 120}, // 4 after the marker is out of range, 120 before it counts
        {"bpm99.wav", 0},
        {"85bpm.wav", 0},
        {"bpm200_x.wav", 200},
        {"bpm201_x.wav", 0},
        {"100bpm", 100},
        {"loop_bpm170_140bpm.wav", 170}, // the first marker's following digits win
        {"bpm99_140bpm.wav", 140},       // a failed marker moves on to the next one
        {"bpmfoo120", 0},                // letters stop the skip after the marker
        {"120 _-_ BPM.wav", 120},
        {"bpm_0000000000000000000000150.wav", 150}, // leading zeros, no overflow
        {"bpm_99999999999999999999.wav", 0},
        {"break-128.wav", 0},
        {"", 0},
        {"bpm", 0},
        {"BpMbPm150", 150},
        {"br\xc3\xa9k_bpm160.wav", 160},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TempoInference::detectBPMFromFilename(juce::String::fromUTF8(c.name)), c.bpm) << c.name;
}

TEST(TempoInference, DurationPicksMostTypicalWholeBeatTempo)
{
    struct Case
    {
        double seconds;
        double bpm;
    };
    const Case cases[] = {
        {2.0, 120},  // 4 beats; 8 would be 240
        {3.5, 137},  // 8 beats scores 3.5
        {12.0, 160}, // 32 beats
        {0.9, 133},  // only 2 beats fits
        {30.0, 128}, // only 64 beats fits
        {0.0, 0},
        {-1.0, 0},
        {100.0, 0},                // even 64 beats is below 100
        {0.5, 0},                  // even 2 beats is above 200
        {124518.0 / 44100.0, 170}, // the amen loop: 8 beats -> 170 (2.5) beats 16 -> 340 (out)
        {352800.0 / 44100.0, 120}, // 16 beats -> 120 (2.5), 32 -> 240 (out)
        {1.2, 200},                // 4 beats -> 200 (1.5) beats 2 beats -> 100 (1.0)
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TempoInference::estimateBPMFromDuration(c.seconds), c.bpm) << c.seconds;
}

TEST(TempoInference, DurationTiesKeepTheSmallerBeatCount)
{
    // 2.4 s: 4 beats -> 100 and 8 beats -> 200, both scored 1.5.
    EXPECT_EQ(TempoInference::estimateBPMFromDuration(2.4), 100);
}

TEST(TempoInference, GuessTakesTheFileNameBeforeTheDuration)
{
    struct Case
    {
        const char* name;
        double seconds;
        double bpm;
    };
    const Case cases[] = {
        {"amen_bpm172.wav", 2.0, 172}, // the name wins over the 120 of 4 beats in 2 s
        {"amen.wav", 2.0, 120},        // no tempo in the name: the duration decides
        {"bpm99.wav", 2.0, 120},       // a tempo out of range in the name counts as none
        {"amen.wav", 0.0, 0},          // neither knows
        {"bpm150.wav", 0.0, 150},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TempoInference::guessBPM(c.name, c.seconds), c.bpm) << c.name << " " << c.seconds;
}
