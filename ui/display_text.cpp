#include "ui/display_text.hpp"

#include "plugin/sync_action.hpp"

#include <cstdio>
#include <cstring>

namespace tandro::ui {

void formatShift(char* out, std::size_t size, float semitones)
{
    std::snprintf(out, size, "%+d st", static_cast<int>(roundSemitones(semitones)));
}

void formatFileName(char* out, std::size_t size, const char* fileName)
{
    if (size == 0)
        return;
    std::snprintf(out, size, "%s", fileName);
    if (std::strlen(out) > 30 && size > 30)
        std::memcpy(out + 27, "...", 4);
}

void formatKey(char* out, std::size_t size, const ClipAnalysis& clip)
{
    if (clip.keyConfidence >= keyConfidenceThreshold)
        std::snprintf(out, size, "%s %s", keyName(clip.keyRoot), modeName(clip.keyMode));
    else
        std::snprintf(out, size, "%s", "?");
}

void formatKeyInUse(char* out, std::size_t size, const ClipAnalysis& clip, const KeyInUse& key)
{
    if (keyInUseUsable(clip, key))
        std::snprintf(out, size, "%s %s", keyName(key.root), modeName(key.mode));
    else
        std::snprintf(out, size, "%s", "?");
}

const char* keySourceLabel(KeySource source)
{
    switch (source) {
    case KeySource::tags:
        return "ETIQUETA";
    case KeySource::fileName:
        return "NOMBRE";
    case KeySource::analysis:
        break;
    }
    return nullptr;
}

void formatClipTempo(char* out, std::size_t size, const ClipAnalysis& clip, TempoSource source)
{
    // A tempo the user set is shown whatever the evidence thought of its own.
    if (clip.tempoReliable == 0 && source != TempoSource::user)
        std::snprintf(out, size, "%s", "?");
    else
        formatTempo(out, size, clip.bpm);
}

const char* tempoSourceLabel(TempoSource source)
{
    switch (source) {
    case TempoSource::tags:
        return "ETIQUETA";
    case TempoSource::fileName:
        return "NOMBRE";
    case TempoSource::loopLength:
        return "BUCLE";
    case TempoSource::user:
        return "USUARIO";
    case TempoSource::analysis:
        break;
    }
    return nullptr;
}

void formatLoadedClip(char* out, std::size_t size, const ClipAnalysis& clip)
{
    std::snprintf(out, size, "%.1f BPM  %s %s", static_cast<double>(clip.bpm), keyName(clip.keyRoot),
                  modeName(clip.keyMode));
}

void formatIdlePanel(IdlePanelTexts& out, const ClipAnalysis& clip)
{
    out.missing = clip.status == statusMissing;
    if (out.missing) {
        out.headline = "ARCHIVO AUSENTE";
        formatFileName(out.detail, sizeof out.detail, clip.fileName);
        out.hint = "PULSA PARA CARGAR";
    } else {
        out.headline = "PULSA PARA CARGAR";
        std::snprintf(out.detail, sizeof out.detail, "%s", "WAV / AIFF / MP3 / FLAC / OGG");
        out.hint = nullptr;
    }
}

void formatSummary(SummaryTexts& out, const ClipAnalysis clips[2], const SyncPlan& plan)
{
    const bool readyA = clips[0].hasAnalysis != 0;
    const bool readyB = clips[1].hasAnalysis != 0;
    if (!readyA && !readyB) {
        std::snprintf(out.tempo, sizeof out.tempo, "%s", "--.-");
        std::snprintf(out.clipA, sizeof out.clipA, "%s", "--");
        std::snprintf(out.clipB, sizeof out.clipB, "%s", "--");
        return;
    }
    formatTempo(out.tempo, sizeof out.tempo, plan.targetBpm);
    std::snprintf(out.clipA, sizeof out.clipA, "x%.3f", static_cast<double>(readyA ? plan.ratio[0] : 1.0f));
    // Clip B's shift shows whether or not B is analysed: it is the parameter's value.
    std::snprintf(out.clipB, sizeof out.clipB, "x%.3f  %+d st", static_cast<double>(readyB ? plan.ratio[1] : 1.0f),
                  static_cast<int>(roundSemitones(plan.shiftB)));
}

} // namespace tandro::ui
