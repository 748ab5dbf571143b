// The tempos the program works with, BPM: the range a project tempo or a clip's tempo in use
// may hold, and the tempo taken when nothing says otherwise. The estimator, the parameters, the
// sync engine and plan and the saved session all read them here.
#pragma once

namespace tandro {

// A beat of 1.2 s: slower music is felt, and tapped, at twice the tempo.
constexpr float minTempoBpm = 50.0f;
// Above this, music is felt, and tapped, at half the tempo.
constexpr float maxTempoBpm = 220.0f;
// The common tempo of dance and popular music, and the usual starting tempo of a project:
// the Project BPM default and the tempo reported when a clip's could not be estimated.
constexpr float defaultTempoBpm = 120.0f;

static_assert(minTempoBpm < defaultTempoBpm && defaultTempoBpm < maxTempoBpm, "the default lies in the range");

} // namespace tandro
