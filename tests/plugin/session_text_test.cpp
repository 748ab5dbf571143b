/*
 * Checks the one-line text that carries a session: seven numbers joined by bars, in the order
 * project tempo, shift A, shift B, tempo A, tempo B, phase A, phase B. Formatting and parsing are
 * tested separately, then as a round trip under a locale with a decimal comma, where the text must
 * not change. Restoring is stricter than parsing: parseSessionText hands back raw values and a
 * count, while readSessionForRestore also decides value by value whether the number may be used.
 * The tables pass the session text along as the failure message, so a failing row can be found by
 * its input.
 */
#include "plugin/session_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace tandro;

// Tempos and phases are written with three decimals and shifts with two. Digits beyond that are
// rounded, not cut: a phase of 0.4999 comes out as 0.500.
TEST(SessionText, FormatsSevenFixedNumbers)
{
    SessionValues v;
    v.projectBpm = 120.0;
    v.bpmA = 98.5;
    v.phaseA = 0.21;
    EXPECT_EQ(formatSessionText(v), "120.000|0.00|0.00|98.500|0.000|0.210|0.000");
    v.shiftA = -2.0;
    v.shiftB = 5.5;
    v.phaseB = 0.4999;
    EXPECT_EQ(formatSessionText(v), "120.000|-2.00|5.50|98.500|0.000|0.210|0.500");
}

TEST(SessionText, ParsesLikeScanfInTheCLocale)
{
    struct Case { const char* text; int count; double first; double second; double fourth; };
    // The count covers the leading numbers read before the first mismatch. "120||2" stops at the
    // empty second field and gives 1, while the trailing bar in "120|1|2|" costs nothing and gives
    // 3. A number out of range does not stop the reading: 1e999 becomes HUGE_VAL, 1e-999 becomes
    // 0, and both rows still count 3.
    const Case cases[] = {
        {"130|2|-1", 3, 130, 2, 0},
        {"300|9|-9|90|0|0.1|0", 7, 300, 9, 90},
        {"  +125.5| -1|2|1e2", 4, 125.5, -1, 100},
        {"125|1", 2, 125, 1, 0},
        {"abc", 0, 120, 0, 0},
        {"", 0, 120, 0, 0},
        {"120,5|1|2", 1, 120, 0, 0},   // a comma is not a decimal separator here
        {"120|1|2|", 3, 120, 1, 0},
        {"120||2", 1, 120, 0, 0},
        {"1e999|1|1", 3, HUGE_VAL, 1, 0},
        {"1e-999|1|1", 3, 0, 1, 0},
        {"--5|1|1", 0, 120, 0, 0},
    };
    for (const Case& c : cases) {
        // A new object for each row, so a field the text does not reach shows its default (120 for
        // the project tempo, 0 for the shift and clip tempo) and not the previous row's value.
        SessionValues v;
        EXPECT_EQ(parseSessionText(c.text, v), c.count) << c.text;
        EXPECT_EQ(v.projectBpm, c.first) << c.text;
        EXPECT_EQ(v.shiftA, c.second) << c.text;
        EXPECT_EQ(v.bpmA, c.fourth) << c.text;
    }
    SessionValues v;
    EXPECT_EQ(parseSessionText(nullptr, v), 0);
}

TEST(SessionText, RoundTripsAndIgnoresTheProcessLocale)
{
    // A locale with a decimal comma, compiled for the test when the system can.
    const std::string dir = ::testing::TempDir() + "tandro_locale";
    const std::string cmd = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                            "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        GTEST_SKIP() << "cannot build a de_DE locale here";
    ::setenv("LOCPATH", dir.c_str(), 1);
    // Only the numeric category is switched; that is the one that sets the decimal separator for
    // printf and strtod.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE locale not loadable";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the locale really uses a decimal comma";

    SessionValues v;
    v.projectBpm = 127.25;
    v.shiftB = -3.0;
    v.bpmB = 101.125;
    v.phaseB = 0.333;
    const std::string text = formatSessionText(v);
    SessionValues back;
    const int count = parseSessionText(text.c_str(), back);
    // The locale belongs to the whole process, so it goes back to "C" once both conversions are
    // done; otherwise later tests would print and parse with a comma.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");

    EXPECT_EQ(text, "127.250|0.00|-3.00|0.000|101.125|0.000|0.333");
    EXPECT_EQ(count, 7);
    // Exact equality is right here: 127.25, -3 and 101.125 have exact binary forms, and 0.333
    // survives three decimals, so parsing it gives the same double as the literal.
    EXPECT_EQ(back.projectBpm, 127.25);
    EXPECT_EQ(back.shiftB, -3.0);
    EXPECT_EQ(back.bpmB, 101.125);
    EXPECT_EQ(back.phaseB, 0.333);
}

TEST(SessionText, NarrowingNeverOverflows)
{
    // A plain cast of a double beyond float's range is undefined behaviour, so the helper has to
    // turn 1e300 into an infinity itself and keep its sign.
    EXPECT_EQ(narrowToFloat(1e300), HUGE_VALF);
    EXPECT_EQ(narrowToFloat(-1e300), -HUGE_VALF);
    EXPECT_EQ(narrowToFloat(98.5), 98.5f);
}

// A restore takes only values this program could have saved; everything else keeps what the
// instance holds. `keep` marks a value that must not be used.
TEST(SessionText, RestoreUsesOnlyValuesThisProgramCouldHaveSaved)
{
    // The marker lies far outside the values the rows expect (tempos 50 to 220, shifts -6 to 6,
    // phases 0 to 1.2), so it cannot be mistaken for a wanted result.
    constexpr float keep = -1000.0f;
    struct Case {
        const char* text;
        float projectBpm, shiftA, shiftB, bpmA, bpmB, phaseA, phaseB;
        bool read = true; // three numbers or more
    };
    // The project tempo and shifts are clamped when finite, but a clip tempo outside 50 to 220 is
    // dropped: 300 becomes 220 as project tempo and is refused as tempo A. A phase counts only
    // beside a usable tempo of the same clip and within 0 to 1.2. That limit does not follow the
    // clip's own tempo, since 1.2 is taken beside 220 BPM, whose beat lasts about 0.27 s.
    const Case cases[] = {
        {"130|2|-1|98.5|0|0.21|0", 130, 2, -1, 98.5f, keep, 0.21f, keep},
        {"300|9|-9|90|0|0.1|0", 220, 6, -6, 90, keep, 0.1f, keep}, // finite parameters clamp
        {"1e30|-1e30|1e300", 220, -6, 6, keep, keep, keep, keep},
        {"inf|2|-1", keep, 2, -1, keep, keep, keep, keep},
        {"nan|-inf|infinity", keep, keep, keep, keep, keep, keep, keep},
        {"120|nan|-nan", 120, keep, keep, keep, keep, keep, keep},
        {"120|0|0|inf|90|0.1|0.2", 120, 0, 0, keep, 90, keep, 0.2f},
        {"120|0|0|nan|-inf|0.1|0.2", 120, 0, 0, keep, keep, keep, keep},
        {"120|0|0|1e30|-95|0.1|0.2", 120, 0, 0, keep, keep, keep, keep},
        {"120|0|0|300|49.999|0.1|0.2", 120, 0, 0, keep, keep, keep, keep},
        {"120|0|0|50|220|0|1.2", 120, 0, 0, 50, 220, 0, 1.2f},           // the edges are real
        {"120|0|0|90|95|-5|1e30", 120, 0, 0, 90, 95, keep, keep},        // tempo used, phase kept
        {"120|0|0|90|95|nan|inf", 120, 0, 0, 90, 95, keep, keep},
        {"120|0|0|90|95|-0.001|1.201", 120, 0, 0, 90, 95, keep, keep},
        {"120|0|0|0|0|0.3|0.3", 120, 0, 0, keep, keep, keep, keep},     // no clip when saved
        {"120|0|0|95", 120, 0, 0, 95, keep, 0, keep},                     // a missing phase is 0
        {"130|2|-1|zzz|95|0.1|0.2", 130, 2, -1, keep, keep, keep, keep}, // reading stops at zzz
        {"130|2|-1||95|0.1|0.2", 130, 2, -1, keep, keep, keep, keep},
        {"abc|2|-1", keep, keep, keep, keep, keep, keep, keep, false}, // fewer than three numbers
        {"130|x|-1", keep, keep, keep, keep, keep, keep, keep, false},
        {"130|2|", keep, keep, keep, keep, keep, keep, keep, false},
        {"130||-1", keep, keep, keep, keep, keep, keep, keep, false},
        {"||", keep, keep, keep, keep, keep, keep, keep, false},
        {"", keep, keep, keep, keep, keep, keep, keep, false},
    };
    auto check = [](const RestoredValue& got, float want, const char* text, const char* field) {
        // Comparing floats with == works because the marker is copied into the row unchanged,
        // never calculated.
        if (want == keep) {
            EXPECT_FALSE(got.use) << text << " " << field << " = " << got.value;
        } else {
            EXPECT_TRUE(got.use) << text << " " << field;
            EXPECT_FLOAT_EQ(got.value, want) << text << " " << field;
        }
    };
    for (const Case& c : cases) {
        const RestoredSession r = readSessionForRestore(c.text);
        EXPECT_EQ(r.read, c.read) << c.text;
        check(r.projectBpm, c.projectBpm, c.text, "project bpm");
        check(r.shiftA, c.shiftA, c.text, "shift A");
        check(r.shiftB, c.shiftB, c.text, "shift B");
        check(r.clipBpm[0], c.bpmA, c.text, "tempo A");
        check(r.clipBpm[1], c.bpmB, c.text, "tempo B");
        check(r.clipBeatPhaseSec[0], c.phaseA, c.text, "phase A");
        check(r.clipBeatPhaseSec[1], c.phaseB, c.text, "phase B");
    }
    const RestoredSession none = readSessionForRestore(nullptr);
    EXPECT_FALSE(none.read || none.projectBpm.use || none.shiftA.use || none.shiftB.use);
}
