#include "cli/cli_output.hpp"

#include "labels/key_labels.hpp"
#include "labels/number_labels.hpp"

#include <cmath>
#include <cstdio>

namespace tandro::cli {

namespace {

std::string format(const char* fmt, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string tempoText(float bpm)
{
    char buf[32];
    formatTempo(buf, sizeof buf, bpm);
    return buf;
}

// The wheel notations' fields of a JSON object, each with its leading comma.
std::string keyJsonFields(int32_t keyRoot, int32_t keyMode, KeyNotation notation)
{
    std::string out = ",\"camelot\":" + jsonString(keyText(keyRoot, keyMode, KeyNotation::camelot));
    if (notation == KeyNotation::openKey)
        out += ",\"openKey\":" + jsonString(keyText(keyRoot, keyMode, KeyNotation::openKey));
    return out;
}

// Length of a valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8Length(const std::string& s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        return 0; // overlong, surrogate or beyond U+10FFFF
    return n;
}

} // namespace

std::string shiftText(float semitones)
{
    char buf[32];
    formatSemitones(buf, sizeof buf, semitones);
    return buf;
}

bool parseKeyNotation(const std::string& text, KeyNotation& notation)
{
    if (text == "standard")
        notation = KeyNotation::standard;
    else if (text == "camelot")
        notation = KeyNotation::camelot;
    else if (text == "openkey")
        notation = KeyNotation::openKey;
    else
        return false;
    return true;
}

std::string keyText(int32_t keyRoot, int32_t keyMode, KeyNotation notation)
{
    char wheel[4];
    switch (notation) {
    case KeyNotation::camelot:
        formatCamelot(wheel, keyRoot, keyMode);
        return wheel;
    case KeyNotation::openKey:
        formatOpenKey(wheel, keyRoot, keyMode);
        return wheel;
    case KeyNotation::standard:
        break;
    }
    return std::string(keyName(keyRoot)) + " " + modeName(keyMode);
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(text, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    out += '"';
    return out;
}

std::string analysisTextLine(const std::string& file, const ClipAnalysis& a, KeyNotation notation)
{
    return file + "\t" + tempoText(a.bpm) + "\t" + (a.tempoReliable ? "reliable" : "unreliable") + "\t" +
           format("%.3f", a.beatPhaseSec) + "\t" + keyText(a.keyRoot, a.keyMode, notation) + "\t" +
           format("%.2f", a.keyConfidence);
}

bool isNotAudio(const std::string& loaderMessage)
{
    // The loader's words once every reader has turned the content down.
    return loaderMessage == "unsupported format";
}

std::string errorTextLine(const std::string& file, const std::string& message)
{
    return file + "\terror: " + message;
}

std::string analysisJsonLine(const std::string& file, const ClipAnalysis& a, KeyNotation notation)
{
    return "{\"file\":" + jsonString(file) + ",\"ok\":true" +
           ",\"bpm\":" + format("%.3f", a.bpm) +
           ",\"detectedBpm\":" + format("%.3f", a.detectedBpm) +
           ",\"tempoReliable\":" + (a.tempoReliable ? "true" : "false") +
           ",\"beatPhaseSec\":" + format("%.4f", a.beatPhaseSec) +
           ",\"keyRoot\":" + std::to_string(a.keyRoot) +
           ",\"key\":" + jsonString(keyName(a.keyRoot)) +
           ",\"mode\":" + jsonString(modeName(a.keyMode)) + keyJsonFields(a.keyRoot, a.keyMode, notation) +
           ",\"keyConfidence\":" + format("%.4f", a.keyConfidence) + "}";
}

std::string errorJsonLine(const std::string& file, const std::string& message)
{
    return "{\"file\":" + jsonString(file) + ",\"ok\":false,\"error\":" + jsonString(message) + "}";
}

std::string syncText(const std::string files[2], const ClipAnalysis clips[2], const SyncPlan& plan,
                     const char* message, KeyNotation notation)
{
    std::string out = "TARGET\t" + tempoText(plan.targetBpm) + " BPM\n";
    const float shifts[2] = {plan.shiftA, plan.shiftB};
    for (int s = 0; s < 2; ++s) {
        out += std::string(s == 0 ? "A" : "B") + "\t" + files[s] + "\t" + tempoText(clips[s].bpm) + " BPM\t" +
               keyText(clips[s].keyRoot, clips[s].keyMode, notation) + "\tx" + format("%.3f", plan.ratio[s]) + "\t" + shiftText(shifts[s]) + " st\n";
    }
    out += message;
    out += "\n";
    return out;
}

std::string syncJson(const std::string files[2], const ClipAnalysis clips[2], const SyncPlan& plan,
                     const char* message, KeyNotation notation)
{
    const float shifts[2] = {plan.shiftA, plan.shiftB};
    std::string out = "{\"targetBpm\":" + format("%.3f", plan.targetBpm) + ",\"clips\":[";
    for (int s = 0; s < 2; ++s) {
        if (s > 0)
            out += ",";
        out += "{\"file\":" + jsonString(files[s]) + ",\"bpm\":" + format("%.3f", clips[s].bpm) +
               ",\"key\":" + jsonString(keyName(clips[s].keyRoot)) + ",\"mode\":" + jsonString(modeName(clips[s].keyMode)) +
               keyJsonFields(clips[s].keyRoot, clips[s].keyMode, notation) + ",\"keyConfidence\":" + format("%.4f", clips[s].keyConfidence) +
               ",\"ratio\":" + format("%.4f", plan.ratio[s]) + ",\"shift\":" + format("%.2f", shifts[s]) + "}";
    }
    out += "],\"message\":" + jsonString(message) + "}\n";
    return out;
}

} // namespace tandro::cli
