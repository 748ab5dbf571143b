// The window's texts built from the clip records and the plan: key and mode names, semitones,
// tempos, ratios, cut file names. Every function writes into a caller's fixed buffer (snprintf
// truncates) so that painting allocates nothing.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/key_source.hpp"
#include "analysis/tempo_source.hpp"
#include "labels/key_labels.hpp"
#include "labels/number_labels.hpp"
#include "plugin/slot.hpp"
#include "sync/sync_plan.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro::ui {

// Key and mode names, semitone rounding and the tempo text come from labels/, which the command
// line shares.

// "%+d st" of the rounded shift.
void formatShift(char* out, std::size_t size, float semitones);
// The name as "%s" in at most size - 1 characters; longer than 30: its first 27 and "...".
void formatFileName(char* out, std::size_t size, const char* fileName);
// "A MIN" when the key confidence is 0.4 or more, else "?".
void formatKey(char* out, std::size_t size, const ClipAnalysis& clip);
// The panel's key in use, "A MIN": shown when the file states it, when it is reliable, or when the
// analysis's own key confidence is 0.4 or more; else "?".
void formatKeyInUse(char* out, std::size_t size, const ClipAnalysis& clip, const KeyInUse& key);
// The small word beside a key the file states: "ETIQUETA" (its tags), "NOMBRE" (its name); null
// for the key estimate.
const char* keySourceLabel(KeySource source);
// The panel's tempo: "?" for an unreliable tempo the user has not set (its `source`), else the
// tempo text.
void formatClipTempo(char* out, std::size_t size, const ClipAnalysis& clip, TempoSource source);
// The small word under a tempo that is not the analysis's: "ETIQUETA" (the file's tags), "NOMBRE"
// (its name), "BUCLE" (the loop's length), "USUARIO"; null for the analysis.
const char* tempoSourceLabel(TempoSource source);
// The range of a tempo that drifts or changes, "118-126", from the tracked beats' slowest and
// fastest tempo, rounded; empty when there is none (both 0: steady or not tracked).
void formatTempoRange(char* out, std::size_t size, float slowestBpm, float fastestBpm);
// The finished-load message: "%.1f BPM  %s %s" of tempo, key and mode, whatever the confidence.
void formatLoadedClip(char* out, std::size_t size, const ClipAnalysis& clip);

// Why a load failed, in the window's words (a LoadFailure code; "ERROR" for any other value).
const char* loadFailureWords(int32_t failure);
// The failed-load message: the panel's name and the reason, "PISTA B: FORMATO NO ADMITIDO"; a
// negative `failure` (a load that ended without one, such as a cancelled one) says "ERROR".
void formatFailedLoad(char* out, std::size_t size, int slot, int32_t failure);
// The badge over an analysed panel whose latest load failed: the clip shown is the one it held.
constexpr const char* unchangedPanelText = "SIN CAMBIOS";

// The centred lines of a panel whose slot holds no analysis. Empty: "PULSA PARA CARGAR" over the
// formats. Missing (a session's clip whose file could not be loaded): "ARCHIVO AUSENTE" over the
// file name as formatFileName cuts it, then "PULSA PARA CARGAR". Empty after a failed load
// (its `failure` a LoadFailure code): the reason over the formats, then "PULSA PARA CARGAR".
struct IdlePanelTexts {
    bool warning; // the headline is a warning (missing, or failed)
    bool missing;
    const char* headline;
    char detail[40];
    const char* hint; // null when there is no third line
};
void formatIdlePanel(IdlePanelTexts& out, const SlotSnapshot& slot);

// The summary row's three values from the window's copies. In a host that gives a tempo (the
// plan's hostBpm above 1) and with a clip ready, also what the host plays beside the target,
// "PROYECTO 100.0"; when the two differ (as shown) and the plan does not follow the host, the
// project text is a warning and `hint` asks for the target, "AJUSTA EL PROYECTO A 146.2".
// Otherwise both are empty.
struct SummaryTexts {
    char tempo[32];
    char clipA[40];
    char clipB[40];
    char project[48];
    char hint[64];
    bool projectDiffers;
};
void formatSummary(SummaryTexts& out, const ClipAnalysis clips[2], const SyncPlan& plan);

} // namespace tandro::ui
