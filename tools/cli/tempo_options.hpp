// The tempo options the commands share: --bpm-a and --bpm-b (sync, render) set a clip's tempo in
// use as the window's correction does; --tempo-range (every command) folds each detected tempo
// into the user's range by octaves; --target (sync) chooses the tempo both clips go to.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/tempo_range_fold.hpp"
#include "cli/option_table.hpp"

#include <string>

namespace tandro::cli {

// The tempo the sync brings both clips to (sync --target).
enum class SyncTarget {
    mean,  // the geometric mean of the two tempos in use, as the window's button does
    clipA, // clip A's tempo in use: clip B is matched to A, as a DJ does
    clipB,
    given, // TempoChoices::targetBpm
};

struct TempoChoices {
    float clipBpm[2] = {0.0f, 0.0f}; // --bpm-a, --bpm-b, BPM; 0 when not given
    bool folds = false;              // --tempo-range was given
    TempoRange range{};
    SyncTarget target = SyncTarget::mean;
    float targetBpm = 0.0f;          // with SyncTarget::given, 50 to 220

    // The tempo in use for clip `clip` (0 = A, 1 = B) whose evidence chose `bpmInUse`, BPM: the
    // clip's own tempo when given, which wins over the range, else the chosen tempo folded into
    // the range; 0 when the choices leave the clip's tempo alone.
    float tempoFor(int clip, float bpmInUse) const;
    // Whether the user gave clip `clip` its tempo: the user vouches for it, not the analysis.
    bool setsClip(int clip) const { return clipBpm[clip] > 0.0f; }
    // The project tempo the sync sets for clips whose tempos in use are `clips`' bpm; `mean` is the
    // mean as the button takes it.
    float projectBpm(const ClipAnalysis clips[2], float mean) const;
};

// Takes --tempo-range, --bpm-a, --bpm-b or --target as the option table hands it over; returns the
// usage problem's words, or empty when the value is good.
std::string applyTempoOption(const OptionValue& option, TempoChoices& choices);

} // namespace tandro::cli
