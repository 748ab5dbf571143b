// Text and JSON lines printed by the command-line tool.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/key_source.hpp"
#include "analysis/tempo_source.hpp"
#include "loading/load_outcome.hpp"
#include "sync/sync_plan.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tandro::cli {

// How a key is written: "D# MAJ" (standard, sharps), "Eb MAJ" (flats), Camelot "5B" or Open Key
// "10d".
enum class KeyNotation { standard, flats, camelot, openKey };

// "standard" (or "sharps", its other name), "flats", "camelot" or "openkey"; false for anything
// else.
bool parseKeyNotation(const std::string& text, KeyNotation& notation);
// What every command says when --key-notation is missing its value or has another one.
constexpr const char* keyNotationProblem = "--key-notation needs standard, sharps, flats, camelot or openkey";

// The key of a clip in the chosen notation.
std::string keyText(int32_t keyRoot, int32_t keyMode, KeyNotation notation);
// The same, or "?" when the key's confidence is under the window's gate (keyConfidenceThreshold),
// as the window shows it: what text lines print.
std::string gatedKeyText(const ClipAnalysis& a, KeyNotation notation);

// Text lines name a file through textName (cli/printed_name.hpp); JSON objects through
// jsonNameFields.

// FILE<TAB>BPM<TAB>reliable|unreliable<TAB>FIRST<TAB>KEY<TAB>KEYCONF<TAB>SOURCE<TAB>KEYSOURCE<TAB>
// reliable|unreliable<TAB>DETECTEDKEY: FIRST the first beat in seconds (`firstBeatSec`), SOURCE where
// the tempo in use came from (tempoSourceName), KEY the key in use ("?" where the window shows
// none), KEYSOURCE where it came from (keySourceName) and whether it is sure, DETECTEDKEY (gated,
// gatedKeyText) and KEYCONF the analysis's own key.
std::string analysisTextLine(const std::string& file, const ClipAnalysis& a, float firstBeatSec, TempoSource source,
                             const KeyInUse& key,
                             KeyNotation notation = KeyNotation::standard);
// The names of analysisTextLine's columns, for a reader at a terminal.
std::string analysisTextHeader();
// Whether a load failed because the content is in none of the supported formats.
bool isNotAudio(const LoadOutcome& outcome);

// FILE<TAB>error: MESSAGE
std::string errorTextLine(const std::string& file, const std::string& message);

// Key and mode stay the standard names whatever the notation, so that scripts can rely on them;
// "camelot" is always there, "openKey" when that notation is chosen. `firstBeatSec` is the
// clip's first beat and `source` where its tempo in use came from ("bpmSource"), which the analysis
// gives beside its record. "keyRoot", "key", "mode" and the notations are the key in use, with
// "keySource" and "keyReliable"; "detectedKeyRoot", "detectedKey", "detectedMode" and
// "keyConfidence" the analysis's own key.
std::string analysisJsonLine(const std::string& file, const ClipAnalysis& a, float firstBeatSec, TempoSource source,
                             const KeyInUse& key, KeyNotation notation = KeyNotation::standard);
std::string errorJsonLine(const std::string& file, const std::string& message);
// {"file":FILE,"error":MESSAGE}: one entry of an "errors" list.
std::string errorJsonEntry(const std::string& file, const std::string& message);

// A JSON string literal, quotes included; control characters (DEL and C1 too) escaped, each
// byte of no valid UTF-8 sequence replaced by U+FFFD.
std::string jsonString(const std::string& text);

// `"KEY":NAME` for a file name or path, and `,"KEYBytes":BYTES` after it when the name is not
// UTF-8: NAME then stands for several names, and BYTES (escapedBytes) tells which one it is.
std::string jsonNameFields(const std::string& key, const std::string& name);

// "clip A has no reliable tempo" for each clip whose tempo the analysis does not vouch for: a
// target tempo built on it is a guess.
std::vector<std::string> tempoWarnings(const ClipAnalysis clips[2]);

// The plan after a sync, for both clips, each with where its tempo in use came from (`sources`:
// a last column in text, "bpmSource" in JSON); a "warning<TAB>..." line or a "warnings" entry for
// each of tempoWarnings.
std::string syncText(const std::string files[2], const ClipAnalysis clips[2], const TempoSource sources[2],
                     const SyncPlan& plan, const char* message, KeyNotation notation = KeyNotation::standard);
std::string syncJson(const std::string files[2], const ClipAnalysis clips[2], const TempoSource sources[2],
                     const SyncPlan& plan, const char* message, KeyNotation notation = KeyNotation::standard);
// What "sync --json" prints: syncJson's object with "ok":true first.
std::string syncSuccessJson(const std::string files[2], const ClipAnalysis clips[2], const TempoSource sources[2],
                            const SyncPlan& plan, const char* message, KeyNotation notation = KeyNotation::standard);

// A file a render wrote.
struct RenderedFile {
    std::string clip; // "A", "B" or "mix"
    std::string path;
    int32_t sampleRate = 0;
    int64_t frames = 0;
    double startSec = 0.0; // where in the clip the file starts; not reported for the mix
    float scale = 1.0f;    // the file's overall gain: below 1 when it would have clipped
};

// What a render could not do: the clip, output or folder it is about, and why.
struct RenderProblem {
    std::string subject;
    std::string message;
};

// A render's whole outcome. `clips` (and `sources`) is null when the render stopped before it had
// a plan; then `plan` and `message` are not read. Text: the plan's lines as syncText writes them, a
// "wrote<TAB>PATH" line for each file written, a FILE<TAB>error: MESSAGE line for each problem.
// JSON: one object with "ok", the "plan" as syncJson writes it, the "outputs" and, when there
// are any, the "errors".
std::string renderText(const std::string files[2], const ClipAnalysis* clips, const TempoSource* sources,
                       const SyncPlan& plan, const char* message, const std::vector<RenderedFile>& written,
                       const std::vector<RenderProblem>& problems);
std::string renderJson(const std::string files[2], const ClipAnalysis* clips, const TempoSource* sources,
                       const SyncPlan& plan, const char* message, const std::vector<RenderedFile>& written,
                       const std::vector<RenderProblem>& problems);

// "%+d" of a shift rounded half away from zero.
std::string shiftText(float semitones);

} // namespace tandro::cli
