// The tempo options the commands share: --bpm-a and --bpm-b (sync, render) set a clip's tempo in
// use as the window's correction does; --tempo-range (every command) folds each detected tempo
// into the user's range by octaves.
#pragma once

#include "analysis/tempo_range_fold.hpp"

#include <string>
#include <vector>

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
};

// Reads --tempo-range LO-HI at args[i] and, with `clipTempos`, --bpm-a BPM and --bpm-b BPM, each
// as "--name VALUE" or "--name=VALUE". Returns false when args[i] is none of them; otherwise moves
// i past a separate value and sets `problem` to the usage error's words, or empty when the value
// is good.
bool readTempoOption(const std::vector<std::string>& args, size_t& i, bool clipTempos, TempoChoices& choices,
                     std::string& problem);

// Reads --target a|b|mean|BPM at args[i] as readTempoOption reads its options.
bool readTargetOption(const std::vector<std::string>& args, size_t& i, TempoChoices& choices, std::string& problem);

} // namespace tandro::cli
