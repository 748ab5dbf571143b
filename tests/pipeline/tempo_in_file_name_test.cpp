// The tempo a file name states, by sample-pack conventions, and the names that state none.
#include "pipeline/tempo_in_file_name.hpp"

#include <gtest/gtest.h>

using namespace tandro;

TEST(TempoInFileName, NamesInTheCommonConventionsStateTheirTempo)
{
    const std::pair<const char*, float> cases[] = {
        {"Break_174bpm.wav", 174.0f},
        {"Break_174BPM.wav", 174.0f},
        {"Drum Loop 128 BPM.wav", 128.0f},
        {"Kit_128_BPM_Am.flac", 128.0f},
        {"Top-90-bpm.mp3", 90.0f},
        {"bpm128_drums.wav", 128.0f},
        {"BPM_95 Groove.ogg", 95.0f},
        {"BPM-140 stab.aiff", 140.0f},
        {"vox_127.5bpm.wav", 127.5f},
        {"Loop_128_Am.wav", 128.0f},
        {"Am_128_Top_Loop.wav", 128.0f},
        {"Bass_140_F#min.wav", 140.0f},
        {"Chords_100_Bbmaj.wav", 100.0f},
        {"Perc_126_4bars.wav", 126.0f},
        {"Perc_4bars_126.wav", 126.0f},
        {"Perc_126_8_bars.wav", 126.0f},
        {"Loop_128_Am_4bars.wav", 128.0f},
        {"/some/folder 2019/Break_174bpm.wav", 174.0f},
        {"C:\\samples\\808\\Loop_128_C#m.wav", 128.0f},
        {"Shaker_128bpm_Am.wav", 128.0f}, // two statements that agree
    };
    for (const auto& c : cases)
        EXPECT_EQ(tempoInFileName(c.first), c.second) << c.first;
}

TEST(TempoInFileName, ANumberAloneIsNoTempo)
{
    const char* const cases[] = {
        "Track 02.wav",
        "808.wav",
        "TR-808 Kick.wav",
        "Song (2019 Remaster).mp3",
        "Loop_128.wav",
        "128.wav",
        "Vocals_140_take2.wav",
        "Loop_128_B.wav",        // a bare letter is as often a variant as a key
        "Drums 4 bars.wav",      // a bar count is not a tempo
        "Kick_1280bpm.wav",      // four digits
        "Kick_12bpm.wav",        // below 50
        "Fast_250bpm.wav",       // above 220
        "Loop_128bpm_140bpm.wav", // two that disagree
        "bpm.wav",
        "A minor.wav",
        "Loop_099_Am.wav",       // a leading zero is a counter
        "",
    };
    for (const char* name : cases)
        EXPECT_EQ(tempoInFileName(name), 0.0f) << name;
}

TEST(TempoInFileName, TheFoldersStateNothing)
{
    EXPECT_EQ(tempoInFileName("/loops/128bpm/clip.wav"), 0.0f);
    EXPECT_EQ(tempoInFileName("C:\\Loop_128_Am\\clip.wav"), 0.0f);
}
