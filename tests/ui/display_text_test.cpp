// The window's texts: key and mode names, semitones, tempos, file names, summary values.
#include "ui/display_text.hpp"

#include "loading/load_outcome.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

using namespace tandro;
using namespace tandro::ui;

// Root counts semitones up from C, so 9 is A; mode 0 is major and 1 is minor. Detected and used
// tempo start out equal, as in a clip nobody has corrected.
ClipAnalysis analysed(float bpm, int32_t root, int32_t mode, float keyConfidence, int32_t reliable = 1)
{
    // Fields not set below keep the values of an empty record.
    ClipAnalysis c = emptyClipAnalysis();
    c.bpm = bpm;
    c.detectedBpm = bpm;
    c.keyRoot = root;
    c.keyMode = mode;
    c.keyConfidence = keyConfidence;
    c.hasAnalysis = true;
    c.tempoReliable = reliable;
    return c;
}

TEST(DisplayText, ShiftAddsTheUnitToTheRoundedSemitones)
{
    // Halves round away from zero, 2.5 to +3, and a shift that rounds to zero still carries a plus
    // sign.
    const std::pair<float, const char*> cases[] = {{-0.6f, "-1 st"}, {2.5f, "+3 st"}, {0.49f, "+0 st"}};
    char out[24];
    for (const auto& c : cases) {
        formatShift(out, sizeof out, c.first);
        EXPECT_STREQ(out, c.second) << c.first;
    }
}

TEST(DisplayText, PanelHidesAnUnreliableTempoUntilTheUserCorrectsIt)
{
    struct Case {
        float detected, inUse;
        int32_t reliable;
        TempoSource source;
        const char* shown;
    };
    // A tempo shows when it is reliable or when the user set it; tags, file name and loop length
    // do not make up for a missing reliable flag. In the row where the user confirms 128, detected
    // and used tempo are equal, so only the source tells that case from the first row.
    const Case cases[] = {
        {128.0f, 128.0f, 0, TempoSource::analysis, "?"},
        {127.96f, 127.96f, 1, TempoSource::analysis, "128.0"},
        {64.0f, 128.0f, 0, TempoSource::user, "128.0"}, // doubled by the user
        {64.0f, 128.0f, 1, TempoSource::user, "128.0"},
        {128.0f, 128.0f, 0, TempoSource::user, "128.0"}, // set by the user to what was found
        {76.0f, 125.0f, 1, TempoSource::loopLength, "125.0"},
        {76.0f, 125.0f, 0, TempoSource::loopLength, "?"}, // the length against a stated tempo
        {90.0f, 174.0f, 0, TempoSource::tags, "?"},       // stated, nothing backs it
        {87.0f, 174.0f, 1, TempoSource::fileName, "174.0"},
    };
    char out[32];
    for (const Case& c : cases) {
        ClipAnalysis clip = analysed(c.inUse, 0, 0, 1.0f, c.reliable);
        // The helper made both tempos equal; this sets the detected one apart, as a correction or
        // a stated tempo would.
        clip.detectedBpm = c.detected;
        formatClipTempo(out, sizeof out, clip, c.source);
        EXPECT_STREQ(out, c.shown) << c.detected << " -> " << c.inUse << " reliable " << c.reliable << " from "
                                   << tempoSourceName(c.source);
    }
}

TEST(DisplayText, ATempoNotTheAnalysisSaysWhereItCameFrom)
{
    // Null, not an empty text, means that there is no label to draw.
    EXPECT_EQ(tempoSourceLabel(TempoSource::analysis), nullptr);
    EXPECT_STREQ(tempoSourceLabel(TempoSource::tags), "ETIQUETA");
    EXPECT_STREQ(tempoSourceLabel(TempoSource::fileName), "NOMBRE");
    EXPECT_STREQ(tempoSourceLabel(TempoSource::loopLength), "BUCLE");
    EXPECT_STREQ(tempoSourceLabel(TempoSource::user), "USUARIO");
}

TEST(DisplayText, TheKeyInUseIsShownWhenStatedSureOrConfidentAndSaysWhereItCameFrom)
{
    struct Case {
        KeyInUse key;
        float confidence; // the analysis's own
        const char* shown;
    };
    // Each key reads root, mode, source and reliable flag. An analysed key needs either the flag
    // or a confidence of 0.4, so 0.1 passes with the flag and fails without it. A stated key
    // passes with neither.
    const Case cases[] = {
        {{9, 1, KeySource::analysis, 1}, 0.1f, "A MIN"}, // a reliable estimate
        {{9, 1, KeySource::analysis, 0}, 0.1f, "?"},
        {{9, 1, KeySource::analysis, 0}, 0.4f, "A MIN"}, // the window's gate on the analysis's confidence
        {{6, 1, KeySource::tags, 0}, 0.0f, "F# MIN"},    // stated, even when doubted
        {{0, 0, KeySource::fileName, 1}, 0.0f, "C MAJ"},
    };
    for (const Case& c : cases) {
        char out[24];
        // The record itself says D major (root 2, mode 0), which no row expects, so a text taken
        // from the analysis and not from the key in use would fail.
        formatKeyInUse(out, sizeof out, analysed(120.0f, 2, 0, c.confidence), c.key);
        EXPECT_STREQ(out, c.shown) << keySourceName(c.key.source) << " " << c.confidence;
    }
    EXPECT_EQ(keySourceLabel(KeySource::analysis), nullptr);
    EXPECT_STREQ(keySourceLabel(KeySource::tags), "ETIQUETA");
    EXPECT_STREQ(keySourceLabel(KeySource::fileName), "NOMBRE");
}

TEST(DisplayText, FileNamesLongerThanThirtyCharactersAreCut)
{
    const std::string thirty(30, 'a');
    // 27 letters and 4 more make 31, one over the limit. The cut keeps 27 and adds three dots,
    // which brings the result to exactly 30.
    const std::string thirtyOne = std::string(27, 'b') + "cdef";
    const std::string long159(159, 'z');
    const std::pair<std::string, std::string> cases[] = {
        {thirty, thirty},
        {thirtyOne, std::string(27, 'b') + "..."},
        {long159, std::string(27, 'z') + "..."},
        {"clip.wav", "clip.wav"},
        {"", ""},
    };
    // Room to spare for 30 characters and the terminator, so the cut seen here comes from the
    // limit and not from the buffer.
    char out[40];
    for (const auto& c : cases) {
        formatFileName(out, sizeof out, c.first.c_str());
        EXPECT_EQ(std::string(out), c.second) << c.first;
    }
}

// A failure of -1 stands for no failed load.
SlotSnapshot slotIn(SlotState state, const char* fileName, int32_t failure)
{
    SlotSnapshot s;
    s.state = state;
    // snprintf cuts a name that is too long for the field and always terminates it.
    std::snprintf(s.fileName, sizeof s.fileName, "%s", fileName);
    s.failure = failure;
    return s;
}

TEST(DisplayText, PanelWithoutAnAnalysisAsksForAClipOrNamesTheMissingOneOrTheFailure)
{
    const int32_t unsupported = static_cast<int32_t>(LoadFailure::unsupportedFormat);
    const SlotState missing = SlotState::missing;
    struct Case {
        const char* what;
        SlotSnapshot slot;
        bool missing, warning;
        const char *headline, *detail, *hint;
    };
    // A missing file outranks a failed load: with both, the headline stays ARCHIVO AUSENTE and the
    // failure's words do not appear. The warning is on for either one. The long name is cut by the
    // thirty-character rule, 27 characters and three dots.
    const Case cases[] = {
        {"empty", SlotSnapshot{}, false, false, "PULSA PARA CARGAR", "WAV / AIFF / MP3 / FLAC / OGG", nullptr},
        {"loading", slotIn(SlotState::loading, "", -1), false, false, "PULSA PARA CARGAR",
         "WAV / AIFF / MP3 / FLAC / OGG", nullptr},
        {"missing", slotIn(missing, "loop a.wav", -1), true, true, "ARCHIVO AUSENTE", "loop a.wav",
         "PULSA PARA CARGAR"},
        {"missing, long name", slotIn(missing, "a rather long take name, final mix.wav", -1), true, true,
         "ARCHIVO AUSENTE", "a rather long take name, fi...", "PULSA PARA CARGAR"},
        {"missing, and a chosen file failed", slotIn(missing, "loop a.wav", unsupported), true, true,
         "ARCHIVO AUSENTE", "loop a.wav", "PULSA PARA CARGAR"},
        {"empty after a failed load", slotIn(SlotState::empty, "", unsupported), false, true, "FORMATO NO ADMITIDO",
         "WAV / AIFF / MP3 / FLAC / OGG", "PULSA PARA CARGAR"},
    };
    for (const Case& c : cases) {
        IdlePanelTexts texts;
        formatIdlePanel(texts, c.slot);
        EXPECT_EQ(texts.missing, c.missing) << c.what;
        EXPECT_EQ(texts.warning, c.warning) << c.what;
        EXPECT_STREQ(texts.headline, c.headline) << c.what;
        EXPECT_STREQ(texts.detail, c.detail) << c.what;
        // A null hint means that the panel has no third line.
        if (c.hint == nullptr)
            EXPECT_EQ(texts.hint, nullptr) << c.what;
        else
            EXPECT_STREQ(texts.hint, c.hint) << c.what;
    }
}

TEST(DisplayText, KeyShownFromConfidencePointFour)
{
    struct Case {
        float confidence;
        int32_t root, mode;
        const char* text;
    };
    // The limit itself counts as confident. The helper's reliable flag is 1 in each row, yet 0.39
    // still gives "?", so formatKey goes by confidence alone, unlike formatKeyInUse.
    const Case cases[] = {{0.39f, 9, 1, "?"}, {0.4f, 9, 1, "A MIN"}, {0.9f, 1, 0, "C# MAJ"}};
    char out[24];
    for (const Case& c : cases) {
        formatKey(out, sizeof out, analysed(120.0f, c.root, c.mode, c.confidence));
        EXPECT_STREQ(out, c.text) << c.confidence;
    }
}

TEST(DisplayText, LoadedClipMessageNamesTempoAndKeyWhateverTheConfidence)
{
    char out[128];
    // Confidence 0.1 and an unreliable tempo would both turn into "?" on the panel; the message
    // prints them all the same.
    formatLoadedClip(out, sizeof out, analysed(128.04f, 9, 1, 0.1f, 0));
    EXPECT_STREQ(out, "128.0 BPM  A MIN");
}

TEST(DisplayText, SummaryRowFollowsWhichClipsAreReady)
{
    SyncPlan plan;
    // Zeroing leaves no host tempo and no shift for clip A, which is why clip A's texts below
    // carry a ratio and no semitones.
    std::memset(&plan, 0, sizeof plan);
    plan.targetBpm = 128.04f;
    plan.ratio[0] = 0.75f;
    plan.ratio[1] = 1.5f;
    plan.shiftB = -3.0f;
    const ClipAnalysis empty = emptyClipAnalysis();
    const ClipAnalysis ready = analysed(120.0f, 0, 0, 1.0f);
    struct Case {
        const char* what;
        ClipAnalysis a, b;
        float targetBpm;
        const char *tempo, *clipA, *clipB;
    };
    // A clip that is not ready shows x1.000 beside a ready one, whatever ratio the plan holds,
    // while clip B's shift still appears. With neither ready, everything is dashes. A target of 1
    // BPM counts as no tempo.
    const Case cases[] = {
        {"none ready", empty, empty, 128.04f, "--.-", "--", "--"},
        {"only A", ready, empty, 128.04f, "128.0", "x0.750", "x1.000  -3 st"},
        {"only B", empty, ready, 128.04f, "128.0", "x1.000", "x1.500  -3 st"},
        {"both", ready, ready, 128.04f, "128.0", "x0.750", "x1.500  -3 st"},
        {"target of 1 BPM", ready, ready, 1.0f, "--.-", "x0.750", "x1.500  -3 st"},
    };
    for (const Case& c : cases) {
        const ClipAnalysis clips[2] = {c.a, c.b};
        // One plan serves all rows, so the target is set anew each time; the ratios and the shift
        // carry over.
        plan.targetBpm = c.targetBpm;
        SummaryTexts texts;
        formatSummary(texts, clips, plan);
        EXPECT_STREQ(texts.tempo, c.tempo) << c.what;
        EXPECT_STREQ(texts.clipA, c.clipA) << c.what;
        EXPECT_STREQ(texts.clipB, c.clipB) << c.what;
    }
}

TEST(DisplayText, SummaryRowSaysWhatTheHostPlaysBesideTheTarget)
{
    const ClipAnalysis ready = analysed(120.0f, 0, 0, 1.0f);
    const ClipAnalysis empty = emptyClipAnalysis();
    struct Case {
        const char* what;
        ClipAnalysis a;
        float hostBpm, targetBpm;
        bool followHost;
        const char *project, *hint;
        bool differs;
    };
    // Host and target are compared as they are shown, to one decimal: 146.22 and 146.18 both read
    // 146.2, so there is no hint. A plan that follows the host gives no hint either.
    const Case cases[] = {
        {"no host tempo", ready, 0.0f, 146.2f, false, "", "", false},
        {"a host tempo of 1 is none", ready, 1.0f, 146.2f, false, "", "", false},
        {"host apart from the plan", ready, 100.0f, 146.2f, false, "PROYECTO 100.0", "AJUSTA EL PROYECTO A 146.2", true},
        {"host at the target", ready, 146.2f, 146.2f, false, "PROYECTO 146.2", "", false},
        {"apart by less than shown", ready, 146.22f, 146.18f, false, "PROYECTO 146.2", "", false},
        {"the plan follows the host", ready, 100.0f, 100.0f, true, "PROYECTO 100.0", "", false},
        {"nothing ready", empty, 100.0f, 146.2f, false, "", "", false},
    };
    for (const Case& c : cases) {
        SyncPlan plan{};
        plan.hostBpm = c.hostBpm;
        plan.targetBpm = c.targetBpm;
        plan.followHost = c.followHost;
        plan.ratio[0] = plan.ratio[1] = 1.0f;
        // Clip B is empty in each row, so one ready clip is enough for the project text to appear.
        const ClipAnalysis clips[2] = {c.a, empty};
        SummaryTexts texts;
        // Filled with junk first, so a text that formatSummary forgot to write would not pass for
        // an empty one.
        std::memset(&texts, 'z', sizeof texts);
        formatSummary(texts, clips, plan);
        EXPECT_STREQ(texts.project, c.project) << c.what;
        EXPECT_STREQ(texts.hint, c.hint) << c.what;
        EXPECT_EQ(texts.projectDiffers, c.differs) << c.what;
    }
}

} // namespace

TEST(DisplayText, EveryLoadFailureHasSpanishWordsThatFitAPanel)
{
    // Listed by hand, as C++ cannot walk an enum: a new failure is only checked here once it is
    // added to this list.
    const LoadFailure all[] = {
        LoadFailure::noFile,          LoadFailure::cannotOpen,       LoadFailure::tooManyOpenFiles,
        LoadFailure::emptyFile,       LoadFailure::fileTooLarge,     LoadFailure::cannotRead,
        LoadFailure::readError,       LoadFailure::unsupportedFormat, LoadFailure::notAiff,
        LoadFailure::incompleteAiff,  LoadFailure::emptyAiff,        LoadFailure::tooLong,
        LoadFailure::tooLargeDecoded, LoadFailure::outOfMemory,      LoadFailure::analysisThreadRefused,
        LoadFailure::analysisFailed,
    };
    std::set<std::string> seen;
    for (LoadFailure f : all) {
        const std::string words = loadFailureWords(static_cast<int32_t>(f));
        const std::string english = loadFailureText(f);
        SCOPED_TRACE(english);
        // ERROR is the fallback for codes without words, as 999 and -1 show below, so getting it
        // here means that the failure has no text.
        EXPECT_NE(words, "ERROR") << "a reason of its own";
        EXPECT_NE(words, english);
        // The window's style: upper case, no accents, no lower-case English left over.
        for (char ch : words)
            EXPECT_TRUE(ch == ' ' || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << words;
        EXPECT_LE(words.size(), 28u) << "one line of an empty panel";
        // insert reports false for words already in the set, which catches two failures that share
        // a text.
        EXPECT_TRUE(seen.insert(words).second) << "two reasons read alike: " << words;
    }
    EXPECT_STREQ(loadFailureWords(999), "ERROR");
    EXPECT_STREQ(loadFailureWords(-1), "ERROR");

    char line[128];
    // Slot 1 is PISTA B and slot 0 is PISTA A; an unknown reason still names the track.
    formatFailedLoad(line, sizeof line, 1, static_cast<int32_t>(LoadFailure::tooLong));
    EXPECT_STREQ(line, "PISTA B: DURA MAS DE 10 MINUTOS");
    formatFailedLoad(line, sizeof line, 0, -1);
    EXPECT_STREQ(line, "PISTA A: ERROR");
}

TEST(DisplayText, ATempoThatDriftsShowsItsRange)
{
    struct Case {
        float slowest, fastest;
        const char* shown;
    };
    // Each end is rounded to a whole number by itself: 89.6 and 96.6 give 90-97. Without a fastest
    // tempo the text is empty, even when a slowest is there.
    const Case cases[] = {
        {118.4f, 126.2f, "118-126"},
        {89.6f, 96.6f, "90-97"},
        {0.0f, 0.0f, ""},      // steady, or not tracked
        {120.0f, 0.0f, ""},    // no fastest: nothing to show
    };
    for (const Case& c : cases) {
        char out[32];
        formatTempoRange(out, sizeof out, c.slowest, c.fastest);
        EXPECT_STREQ(out, c.shown) << c.slowest << " " << c.fastest;
    }
    // Four bytes hold three characters and the terminator, so "118-126" is cut to "118" and
    // nothing is written past the end.
    char small[4];
    formatTempoRange(small, sizeof small, 118.4f, 126.2f);
    EXPECT_STREQ(small, "118") << "cut to the buffer";
}
