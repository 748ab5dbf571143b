#include "pipeline/merge_halves.hpp"

#include <iterator>

namespace tandro {

AnalysisPart mergeHalves(AnalysisPart first, AnalysisPart second, const ClipSplit& split)
{
    AnalysisPart whole;
    whole.onsetValues.swap(first.onsetValues);
    whole.onsetValues.resize(size_t(split.onsetFrame));
    whole.onsetValues.insert(whole.onsetValues.end(), second.onsetValues.begin(), second.onsetValues.end());
    whole.onsetRate = second.onsetRate;
    whole.keyPeaks.swap(first.keyPeaks);
    whole.keyPeaks.insert(whole.keyPeaks.end(), std::make_move_iterator(second.keyPeaks.begin()),
                          std::make_move_iterator(second.keyPeaks.end()));
    whole.keyEvidence = first.keyEvidence;
    whole.keyEvidence.add(second.keyEvidence);
    // The halves overlap around the cut; a column's extremes do not mind frames seen twice.
    whole.overview = first.overview;
    whole.overview.merge(second.overview);
    return whole;
}

} // namespace tandro
