/*
 * Builds the text and JSON that the commands show for analyses, sync plans and renders; it returns
 * strings and prints nothing. Text output separates its columns with tabs and passes file names
 * through textName, while JSON passes strings through jsonString and file names through
 * jsonNameFields. One field builder serves the two sync objects and the plan inside the render
 * object, so their fields stay alike. Wherever two clips are described, index 0 is clip A and
 * index 1 is clip B, and the files, clips, sources and ratios must be passed in that same order.
 * No state is kept between calls.
 */
#include "cli/cli_output.hpp"

#include "cli/printed_name.hpp"
#include "labels/key_labels.hpp"
#include "labels/number_labels.hpp"
#include "sync/key_match.hpp"

#include <cmath>
#include <cstdio>

namespace tandro::cli {

namespace {

// fmt must hold exactly one floating-point conversion. The largest float at four decimals takes 44
// characters, so it fits; longer text would be cut at 63.
std::string format(const char* fmt, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// The tempo as the text output shows it; the JSON fields use format with three decimals instead.
std::string tempoText(float bpm)
{
    char buf[32];
    formatTempo(buf, sizeof buf, bpm);
    return buf;
}

// The wheel notations' fields of a JSON object, each with its leading comma.
std::string keyJsonFields(int32_t keyRoot, int32_t keyMode, KeyNotation notation)
{
    // camelot is written whatever the notation, openKey only when it was chosen. The leading comma
    // lets callers append the result straight after another field.
    std::string out = ",\"camelot\":" + jsonString(keyText(keyRoot, keyMode, KeyNotation::camelot));
    if (notation == KeyNotation::openKey)
        out += ",\"openKey\":" + jsonString(keyText(keyRoot, keyMode, KeyNotation::openKey));
    return out;
}

// The plan's fields without the braces around them.
std::string syncJsonFields(const std::string files[2], const ClipAnalysis clips[2], const TempoSource sources[2],
                           const SyncPlan& plan, const char* message, KeyNotation notation)
{
    // The plan holds its ratios as an array but its shifts as two members; gathering them lets the
    // loop pick both by clip index.
    const float shifts[2] = {plan.shiftA, plan.shiftB};
    // The braces are left to the callers: syncJson adds them alone, syncSuccessJson puts "ok"
    // first and renderJson nests the fields under "plan".
    std::string out = "\"targetBpm\":" + format("%.3f", plan.targetBpm) + ",\"clips\":[";
    for (int s = 0; s < 2; ++s) {
        if (s > 0)
            out += ",";
        // The key is written even at low confidence, with keyConfidence beside it for the reader
        // to judge. "key" and "mode" do not follow the notation.
        out += "{" + jsonNameFields("file", files[s]) + ",\"bpm\":" + format("%.3f", clips[s].bpm) +
               ",\"bpmSource\":" + jsonString(tempoSourceName(sources[s])) + ",\"tempoReliable\":" + (clips[s].tempoReliable ? "true" : "false") +
               ",\"key\":" + jsonString(keyName(clips[s].keyRoot)) + ",\"mode\":" + jsonString(modeName(clips[s].keyMode)) +
               keyJsonFields(clips[s].keyRoot, clips[s].keyMode, notation) + ",\"keyConfidence\":" + format("%.4f", clips[s].keyConfidence) +
               ",\"ratio\":" + format("%.4f", plan.ratio[s]) + ",\"shift\":" + format("%.2f", shifts[s]) + "}";
    }
    out += "],\"message\":" + jsonString(message) + ",\"warnings\":[";
    // With two reliable tempos the array is still written, as [].
    const std::vector<std::string> warnings = tempoWarnings(clips);
    for (size_t i = 0; i < warnings.size(); ++i)
        out += (i > 0 ? "," : "") + jsonString(warnings[i]);
    out += "]";
    return out;
}

} // namespace

std::string shiftText(float semitones)
{
    char buf[32];
    formatSemitones(buf, sizeof buf, semitones);
    return buf;
}

// Matches whole lower-case words only. On failure notation is left alone, so a caller's default
// survives.
bool parseKeyNotation(const std::string& text, KeyNotation& notation)
{
    if (text == "standard" || text == "sharps")
        notation = KeyNotation::standard;
    else if (text == "flats")
        notation = KeyNotation::flats;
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
    // Room for the longest wheel name, two digits and a letter as in "12B", plus the terminator.
    char wheel[4];
    switch (notation) {
    case KeyNotation::camelot:
        formatCamelot(wheel, keyRoot, keyMode);
        return wheel;
    case KeyNotation::openKey:
        formatOpenKey(wheel, keyRoot, keyMode);
        return wheel;
    case KeyNotation::flats:
        return std::string(flatKeyName(keyRoot)) + " " + modeName(keyMode);
    // Leaves the switch for the return below it, which spells the root with keyName where flats
    // uses flatKeyName.
    case KeyNotation::standard:
        break;
    }
    return std::string(keyName(keyRoot)) + " " + modeName(keyMode);
}

// A confidence exactly at the threshold still shows the key. This gates the detected key; the key
// in use has its own test in analysisTextLine.
std::string gatedKeyText(const ClipAnalysis& a, KeyNotation notation)
{
    return a.keyConfidence >= keyConfidenceThreshold ? keyText(a.keyRoot, a.keyMode, notation) : "?";
}

// Returns the text with its quotes, as valid UTF-8 even when the input is not.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    // The step is left out of the loop header because it varies: one byte for a bad byte,
    // otherwise the length of the sequence.
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8SequenceLength(text, i);
        // A byte that starts no valid sequence becomes one replacement character, and reading
        // resumes at the very next byte. This loses the byte's value, which is why jsonNameFields
        // adds a second field for such names.
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // Control characters, DEL and the C1 ones (C2 80 to C2 9F) included, as escapes: a
        // terminal showing the line takes none of them as a command.
        const bool c0 = n == 1 && (c < 0x20 || c == 0x7f);
        // After the lead byte C2 the second byte equals the code point, so C2 85 is U+0085. text[i
        // + 1] is read only once n is 2, so it lies inside the text.
        const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c0 || c1) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c0 ? c : static_cast<unsigned char>(text[i + 1])));
            out += buf;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    out += '"';
    return out;
}

// Adds a field named key plus "Bytes" only for a name that is not UTF-8: "file" is then followed
// by "fileBytes", so two names that differ only in bad bytes can still be told apart. Backslashes
// in the escaped name are doubled by jsonString.
std::string jsonNameFields(const std::string& key, const std::string& name)
{
    std::string out = jsonString(key) + ":" + jsonString(name);
    if (!isUtf8(name))
        out += "," + jsonString(key + "Bytes") + ":" + jsonString(escapedBytes(name));
    return out;
}

std::string analysisTextLine(const std::string& file, const ClipAnalysis& a, float firstBeatSec, TempoSource source,
                             const KeyInUse& key, KeyNotation notation)
{
    // The key in use shows as the window shows it: "?" for an estimate neither sure nor confident.
    const std::string keyInUse = keyInUseUsable(a, key) ? keyText(key.root, key.mode, notation) : "?";
    // The ten columns must keep the order of analysisTextHeader. KEYCONF is the confidence of the
    // detected key in the last column, even when KEY comes from another source; the first reliable
    // column is about the tempo, the second about the key in use.
    return textName(file) + "\t" + tempoText(a.bpm) + "\t" + (a.tempoReliable ? "reliable" : "unreliable") + "\t" +
           format("%.3f", firstBeatSec) + "\t" + keyInUse + "\t" + format("%.2f", a.keyConfidence) + "\t" +
           tempoSourceName(source) + "\t" + keySourceName(key.source) + "\t" +
           (key.reliable ? "reliable" : "unreliable") + "\t" + gatedKeyText(a, notation);
}

std::string analysisTextHeader()
{
    return "FILE\tBPM\tRELIABLE\tFIRST\tKEY\tKEYCONF\tSOURCE\tKEYSOURCE\tKEYRELIABLE\tDETECTEDKEY";
}

// failure is consulted only after isFailed. Other failures, such as too many open files, give
// false and so are not mistaken for a file that is no audio.
bool isNotAudio(const LoadOutcome& outcome)
{
    return outcome.isFailed() && outcome.failure == LoadFailure::unsupportedFormat;
}

// "error: " stands where a result line has its tempo, so a script can tell the two by the second
// column. Only the name is escaped; message goes in as given.
std::string errorTextLine(const std::string& file, const std::string& message)
{
    return textName(file) + "\terror: " + message;
}

// Unlike the text line, this writes both keys whatever their confidence and leaves the judgement
// to keyReliable and keyConfidence. The plain key fields describe the key in use, the "detected"
// ones what the analysis found. The line has no newline at its end.
std::string analysisJsonLine(const std::string& file, const ClipAnalysis& a, float firstBeatSec, TempoSource source,
                             const KeyInUse& key, KeyNotation notation)
{
    return "{" + jsonNameFields("file", file) + ",\"ok\":true" +
           ",\"bpm\":" + format("%.3f", a.bpm) +
           ",\"bpmSource\":" + jsonString(tempoSourceName(source)) +
           ",\"detectedBpm\":" + format("%.3f", a.detectedBpm) +
           ",\"tempoReliable\":" + (a.tempoReliable ? "true" : "false") +
           ",\"beatPhaseSec\":" + format("%.4f", a.beatPhaseSec) +
           ",\"firstBeatSec\":" + format("%.4f", firstBeatSec) +
 ",\"keyRoot\":" + std::to_string(key.root) +
           ",\"key\":" + jsonString(keyName(key.root)) +
           ",\"mode\":" + jsonString(modeName(key.mode)) + keyJsonFields(key.root, key.mode, notation) +
           ",\"keySource\":" + jsonString(keySourceName(key.source)) +
           ",\"keyReliable\":" + (key.reliable ? "true" : "false") +
           ",\"detectedKeyRoot\":" + std::to_string(a.keyRoot) +
           ",\"detectedKey\":" + jsonString(keyName(a.keyRoot)) +
           ",\"detectedMode\":" + jsonString(modeName(a.keyMode)) +
           ",\"keyConfidence\":" + format("%.4f", a.keyConfidence) + "}";
}

// "file" and "ok" stand first as in a successful line, so a reader can branch on "ok" before
// looking for other fields.
std::string errorJsonLine(const std::string& file, const std::string& message)
{
    return "{" + jsonNameFields("file", file) + ",\"ok\":false,\"error\":" + jsonString(message) + "}";
}

// Returns none, one or two warnings, clip A before clip B; both the text and the JSON plan take
// them from here.
std::vector<std::string> tempoWarnings(const ClipAnalysis clips[2])
{
    std::vector<std::string> out;
    for (int s = 0; s < 2; ++s)
        if (clips[s].tempoReliable == 0)
            out.push_back(std::string(s == 0 ? "clip A" : "clip B") + " has no reliable tempo");
    return out;
}

std::string syncText(const std::string files[2], const ClipAnalysis clips[2], const TempoSource sources[2],
                     const SyncPlan& plan, const char* message, KeyNotation notation)
{
    std::string out = "TARGET\t" + tempoText(plan.targetBpm) + " BPM\n";
    const float shifts[2] = {plan.shiftA, plan.shiftB};
    for (int s = 0; s < 2; ++s) {
        out += std::string(s == 0 ? "A" : "B") + "\t" + textName(files[s]) + "\t" + tempoText(clips[s].bpm) + " BPM\t" +
               gatedKeyText(clips[s], notation) + "\tx" + format("%.3f", plan.ratio[s]) + "\t" + shiftText(shifts[s]) + " st\t" + tempoSourceName(sources[s]) + "\n";
    }
    for (const std::string& warning : tempoWarnings(clips))
        out += "warning\t" + warning + "\n";
    // message must not be null, since it is appended as a C string.
    out += message;
    out += "\n";
    return out;
}

// Has no "ok" field, which is its one difference from syncSuccessJson.
std::string syncJson(const std::string files[2], const ClipAnalysis clips[2], const TempoSource sources[2],
                     const SyncPlan& plan, const char* message, KeyNotation notation)
{
    return "{" + syncJsonFields(files, clips, sources, plan, message, notation) + "}\n";
}

std::string syncSuccessJson(const std::string files[2], const ClipAnalysis clips[2], const TempoSource sources[2],
                            const SyncPlan& plan, const char* message, KeyNotation notation)
{
    return "{\"ok\":true," + syncJsonFields(files, clips, sources, plan, message, notation) + "}\n";
}

// Carries no "ok" of its own, because renderJson states it once for the whole render.
std::string errorJsonEntry(const std::string& file, const std::string& message)
{
    return "{" + jsonNameFields("file", file) + ",\"error\":" + jsonString(message) + "}";
}

// A null clips means there is no plan to show, and then files, sources, plan and message are not
// read. With clips given, sources must be given too. Written files and problems can both appear,
// as when one output succeeds and another fails.
std::string renderText(const std::string files[2], const ClipAnalysis* clips, const TempoSource* sources,
                       const SyncPlan& plan, const char* message, const std::vector<RenderedFile>& written,
                       const std::vector<RenderProblem>& problems)
{
    std::string out;
    if (clips != nullptr)
        out += syncText(files, clips, sources, plan, message);
    for (const RenderedFile& w : written) {
        out += "wrote\t" + textName(w.path);
        // A scale of 1 or more goes unmentioned here, while renderJson writes the scale for every
        // output.
        if (w.scale < 1.0f)
            out += "\tscaled x" + format("%.3f", w.scale) + " to stay below full scale";
        out += "\n";
    }
    for (const RenderProblem& p : problems)
        out += errorTextLine(p.subject, p.message) + "\n";
    return out;
}

std::string renderJson(const std::string files[2], const ClipAnalysis* clips, const TempoSource* sources,
                       const SyncPlan& plan, const char* message, const std::vector<RenderedFile>& written,
                       const std::vector<RenderProblem>& problems)
{
    // One problem is enough to make "ok" false, yet the outputs that were written are still
    // listed.
    std::string out = std::string("{\"ok\":") + (problems.empty() ? "true" : "false");
    if (clips != nullptr)
        out += ",\"plan\":{" + syncJsonFields(files, clips, sources, plan, message, KeyNotation::standard) + "}";
    out += ",\"outputs\":[";
    for (size_t i = 0; i < written.size(); ++i) {
        const RenderedFile& w = written[i];
        out += (i > 0 ? "," : "") + std::string("{\"clip\":") + jsonString(w.clip) + "," +
               jsonNameFields("path", w.path) + ",\"sampleRate\":" + std::to_string(w.sampleRate) +
               ",\"frames\":" + std::to_string(w.frames);
        // An output whose clip is "mix" gets no startSec, so readers must not expect the field in
        // every entry.
        if (w.clip != "mix")
            out += ",\"startSec\":" + format("%.4f", w.startSec);
        out += ",\"scale\":" + format("%.4f", w.scale);
        out += "}";
    }
    out += "]";
    // "errors" is present only when there are some, whereas "outputs" is written even when empty.
    if (!problems.empty()) {
        out += ",\"errors\":[";
        for (size_t i = 0; i < problems.size(); ++i)
            out += (i > 0 ? "," : "") + errorJsonEntry(problems[i].subject, problems[i].message);
        out += "]";
    }
    return out + "}\n";
}

} // namespace tandro::cli
