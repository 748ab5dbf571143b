/*
 * Overlays the tempo in use on a copy, so `analysis` keeps the detected figures.
 */
#include "pipeline/clip_result.hpp"

namespace tandro {

ClipAnalysis ClipResult::recordInUse() const
{
    ClipAnalysis record = analysis;
    record.bpm = tempo.bpm;
    record.tempoReliable = tempo.reliable;
    return record;
}

} // namespace tandro
