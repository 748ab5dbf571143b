#include "plugin/session_text.hpp"

#include "plugin/parameters.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {

void appendFixed(std::string& out, double value, int decimals)
{
    char buf[400];
    // to_chars never looks at the locale.
    auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return;
    out.append(buf, r.ptr);
}

// For a decimal number that does not fit a double: true when it overflows, false when it
// underflows. A negative exponent, or no exponent and a zero integer part, means tiny.
bool magnitudeIsHuge(const char* begin, const char* end)
{
    for (const char* q = begin; q < end; ++q)
        if (*q == 'e' || *q == 'E')
            return q + 1 < end && q[1] != '-';
    for (const char* q = begin; q < end && *q != '.'; ++q)
        if (*q >= '1' && *q <= '9')
            return true;
    return false;
}

// One "%lf" conversion: leading white space, an optional sign, then a decimal number,
// "inf"/"infinity" or "nan". Advances `p` past what was read.
bool readNumber(const char*& p, double& out)
{
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (*s == '+' || *s == '-')
        return false; // from_chars would take a second minus sign
    double value = 0.0;
    auto r = std::from_chars(s, s + std::strlen(s), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Like strtod: too large gives infinity, too small gives zero.
        value = magnitudeIsHuge(s, r.ptr) ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = negative ? -value : value;
    p = r.ptr;
    return true;
}

RestoredValue parameterValue(uint32_t index, double value)
{
    RestoredValue out;
    if (std::isfinite(value)) {
        out.use = true;
        out.value = clampParameter(index, narrowToFloat(value));
    }
    return out;
}

RestoredValue clipTempo(double bpm)
{
    RestoredValue out;
    if (std::isfinite(bpm) && bpm >= minTempoBpm && bpm <= maxTempoBpm) {
        out.use = true;
        out.value = narrowToFloat(bpm);
    }
    return out;
}

RestoredValue clipBeatPhase(const RestoredValue& tempo, double phaseSec)
{
    // A phase lies within one beat, and no clip tempo is slower than minTempoBpm.
    constexpr double longestBeatSec = 60.0 / minTempoBpm;
    RestoredValue out;
    if (tempo.use && std::isfinite(phaseSec) && phaseSec >= 0.0 && phaseSec <= longestBeatSec) {
        out.use = true;
        out.value = narrowToFloat(phaseSec);
    }
    return out;
}

} // namespace

float narrowToFloat(double value)
{
    constexpr double largest = 3.4028234663852886e38;
    if (value > largest)
        return HUGE_VALF;
    if (value < -largest)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

std::string formatSessionText(const SessionValues& v)
{
    std::string out;
    out.reserve(64);
    appendFixed(out, v.projectBpm, 3);
    out += '|';
    appendFixed(out, v.shiftA, 2);
    out += '|';
    appendFixed(out, v.shiftB, 2);
    out += '|';
    appendFixed(out, v.bpmA, 3);
    out += '|';
    appendFixed(out, v.bpmB, 3);
    out += '|';
    appendFixed(out, v.phaseA, 3);
    out += '|';
    appendFixed(out, v.phaseB, 3);
    return out;
}

int parseSessionText(const char* text, SessionValues& v)
{
    if (text == nullptr)
        return 0;
    double* fields[7] = {&v.projectBpm, &v.shiftA, &v.shiftB, &v.bpmA, &v.bpmB, &v.phaseA, &v.phaseB};
    const char* p = text;
    int count = 0;
    for (int i = 0; i < 7; ++i) {
        if (i > 0) {
            if (*p != '|')
                break;
            ++p;
        }
        double value;
        if (!readNumber(p, value))
            break;
        *fields[i] = value;
        ++count;
    }
    return count;
}

RestoredSession readSessionForRestore(const char* text)
{
    SessionValues v;
    RestoredSession out;
    if (parseSessionText(text, v) < 3)
        return out;
    out.read = true;
    out.projectBpm = parameterValue(paramProjectBpm, v.projectBpm);
    out.shiftA = parameterValue(paramShiftA, v.shiftA);
    out.shiftB = parameterValue(paramShiftB, v.shiftB);
    out.clipBpm[0] = clipTempo(v.bpmA);
    out.clipBpm[1] = clipTempo(v.bpmB);
    out.clipBeatPhaseSec[0] = clipBeatPhase(out.clipBpm[0], v.phaseA);
    out.clipBeatPhaseSec[1] = clipBeatPhase(out.clipBpm[1], v.phaseB);
    return out;
}

} // namespace tandro
