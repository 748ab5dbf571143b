/*
 * Turns clip analyses, slot snapshots and the sync plan into the short texts the window draws. The
 * formatters write into buffers the caller owns and passes with their size, while the label
 * functions return string literals, or null where no label is to be drawn. The larger functions
 * build on the small ones: the idle panel uses the file name cut and the failure words, and the
 * summary uses the shared tempo text. No state is kept between calls.
 */
#include "ui/display_text.hpp"

#include "loading/load_outcome.hpp"
#include "sync/key_match.hpp"

#include <cstdio>
#include <cstring>

namespace tandro::ui {

void formatShift(char* out, std::size_t size, float semitones)
{
    // The plus flag writes a sign on zero and positive values too, so no shift reads "+0 st".
    std::snprintf(out, size, "%+d st", static_cast<int>(roundSemitones(semitones)));
}

void formatFileName(char* out, std::size_t size, const char* fileName)
{
    // With no room at all snprintf would not even write the terminator, and the strlen below would
    // read an unset buffer.
    if (size == 0)
        return;
    // A name too long for the buffer is already truncated here, so the length test below sees at
    // most size - 1 characters. In a 40-byte buffer a 45-character name arrives as 39, is still
    // over 30, and ends as 27 characters plus the dots. The four bytes copied include the
    // terminator and fill indices 27 to 30, which is why size must exceed 30; smaller buffers keep
    // the plain truncation.
    std::snprintf(out, size, "%s", fileName);
    if (std::strlen(out) > 30 && size > 30)
        std::memcpy(out + 27, "...", 4);
}

void formatKey(char* out, std::size_t size, const ClipAnalysis& clip)
{
    // The threshold itself counts as confident; a NaN confidence fails the comparison and gives
    // "?".
    if (clip.keyConfidence >= keyConfidenceThreshold)
        std::snprintf(out, size, "%s %s", keyName(clip.keyRoot), modeName(clip.keyMode));
    else
        std::snprintf(out, size, "%s", "?");
}

void formatKeyInUse(char* out, std::size_t size, const ClipAnalysis& clip, const KeyInUse& key)
{
    // Root and mode come from the key in use, not from the clip's own estimate, which may differ;
    // the clip serves only to decide whether the key is shown.
    if (keyInUseUsable(clip, key))
        std::snprintf(out, size, "%s %s", keyName(key.root), modeName(key.mode));
    else
        std::snprintf(out, size, "%s", "?");
}

const char* keySourceLabel(KeySource source)
{
    // There is no default case: the analysis, like a value outside the enum, ends at the null
    // below, so callers must test for null before drawing.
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

void formatTempoRange(char* out, std::size_t size, float slowestBpm, float fastestBpm)
{
    if (size == 0)
        return;
    // The text is emptied first, so a range that fails the test below leaves a valid empty string
    // rather than old contents.
    out[0] = '\0';
    // Both zero fails the first test, and a fastest tempo below the slowest fails the second.
    // 117.6 and 126.2 print as "118-126".
    if (slowestBpm > 0.0f && fastestBpm >= slowestBpm)
        std::snprintf(out, size, "%.0f-%.0f", double(slowestBpm), double(fastestBpm));
}

void formatLoadedClip(char* out, std::size_t size, const ClipAnalysis& clip)
{
    std::snprintf(out, size, "%.1f BPM  %s %s", static_cast<double>(clip.bpm), keyName(clip.keyRoot),
                  modeName(clip.keyMode));
}

const char* loadFailureWords(int32_t failure)
{
    // Short enough for a panel's width; the command line keeps its own English words.
    switch (static_cast<LoadFailure>(failure)) {
    case LoadFailure::noFile:
        return "SIN ARCHIVO";
    case LoadFailure::cannotOpen:
        return "NO SE PUEDE ABRIR";
    case LoadFailure::tooManyOpenFiles:
        return "DEMASIADOS ARCHIVOS ABIERTOS";
    case LoadFailure::emptyFile:
        return "ARCHIVO VACIO";
    case LoadFailure::fileTooLarge:
        return "ARCHIVO DE 2 GIB O MAS";
    case LoadFailure::cannotRead:
        return "NO SE PUEDE LEER";
    case LoadFailure::readError:
        return "ERROR DE LECTURA";
    case LoadFailure::unsupportedFormat:
        return "FORMATO NO ADMITIDO";
    case LoadFailure::notAiff:
        return "NO ES UN ARCHIVO AIFF";
    case LoadFailure::incompleteAiff:
        return "ARCHIVO AIFF INCOMPLETO";
    case LoadFailure::emptyAiff:
        return "ARCHIVO AIFF VACIO";
    case LoadFailure::tooLong:
        return "DURA MAS DE 10 MINUTOS";
    case LoadFailure::tooLongTrack:
        return "DURA MAS DE 3 HORAS";
    case LoadFailure::tooManyFrames:
        return "DEMASIADAS MUESTRAS";
    case LoadFailure::tooLargeDecoded:
        return "MAS DE 400 MB DECODIFICADO";
    case LoadFailure::outOfMemory:
        return "SIN MEMORIA";
    case LoadFailure::analysisThreadRefused:
        return "NO SE PUEDE ANALIZAR";
    case LoadFailure::analysisFailed:
        return "FALLO EL ANALISIS";
    }
    // Reached by any code that matches no case, since the cast accepts every integer.
    return "ERROR";
}

void formatFailedLoad(char* out, std::size_t size, int slot, int32_t failure)
{
    // A negative code means no failure was recorded, so it is not looked up. Any slot other than 0
    // is named as the second panel.
    std::snprintf(out, size, "%s: %s", slot == 0 ? "PISTA A" : "PISTA B",
                  failure >= 0 ? loadFailureWords(failure) : "ERROR");
}

void formatIdlePanel(IdlePanelTexts& out, const SlotSnapshot& slot)
{
    const int32_t failure = slot.failure;
    // Missing is tested before the failure code, so a missing slot that also carries a failure
    // shows the absent file and its name, not the reason.
    out.missing = slot.state == SlotState::missing;
    out.warning = out.missing || failure >= 0;
    if (out.missing) {
        out.headline = "ARCHIVO AUSENTE";
        formatFileName(out.detail, sizeof out.detail, slot.fileName);
        out.hint = "PULSA PARA CARGAR";
    } else if (failure >= 0) {
        out.headline = loadFailureWords(failure);
        std::snprintf(out.detail, sizeof out.detail, "%s", "WAV / AIFF / MP3 / FLAC / OGG");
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
    // These are cleared before the early returns below, so each path leaves them valid and no
    // earlier project text survives.
    out.project[0] = '\0';
    out.hint[0] = '\0';
    out.projectDiffers = false;
    if (!readyA && !readyB) {
        std::snprintf(out.tempo, sizeof out.tempo, "%s", "--.-");
        std::snprintf(out.clipA, sizeof out.clipA, "%s", "--");
        std::snprintf(out.clipB, sizeof out.clipB, "%s", "--");
        return;
    }
    formatTempo(out.tempo, sizeof out.tempo, plan.targetBpm);
    // A clip without an analysis shows the neutral x1.000 instead of the plan's ratio.
    std::snprintf(out.clipA, sizeof out.clipA, "x%.3f", static_cast<double>(readyA ? plan.ratio[0] : 1.0f));
    // Clip B's shift shows whether or not B is analysed: it is the parameter's value.
    std::snprintf(out.clipB, sizeof out.clipB, "x%.3f  %+d st", static_cast<double>(readyB ? plan.ratio[1] : 1.0f),
                  static_cast<int>(roundSemitones(plan.shiftB)));
    // Written as a negation so that a NaN host tempo also returns here.
    if (!(plan.hostBpm > 1.0f))
        return;
    // Audition plays on the host's beat, so the host's tempo is the one heard; the target is a
    // suggestion for the project until the host is set to it.
    char host[32];
    formatTempo(host, sizeof host, plan.hostBpm);
    std::snprintf(out.project, sizeof out.project, "PROYECTO %s", host);
    // The printed texts are compared, not the floats: a difference too small to show raises no
    // warning, as when both read "100.0". This needs the target text already written above.
    out.projectDiffers = !plan.followHost && std::strcmp(host, out.tempo) != 0;
    if (out.projectDiffers)
        std::snprintf(out.hint, sizeof out.hint, "AJUSTA EL PROYECTO A %s", out.tempo);
}

} // namespace tandro::ui
