// "sync": analyses two clips, runs the sync button's action and plan on them and prints the
// resulting plan.
#pragma once

#include "cli/cli_output.hpp"
#include "cli/tempo_options.hpp"

#include <string>

namespace tandro::cli {

// Prints the plan, or each clip's failure; with `json`, one object either way. `tempo` goes into
// the clips before the sync. Returns 0 when both clips were analysed (a tempo that is not
// reliable is a warning, not a failure), 1 when a clip could not be analysed.
int runSync(const std::string& fileA, const std::string& fileB, bool json, bool progress,
            KeyNotation notation = KeyNotation::standard, const TempoChoices& tempo = TempoChoices{});

} // namespace tandro::cli
