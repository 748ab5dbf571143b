// "render": the sync of two clips made audible. Analyses and syncs them as "sync" does, then
// writes each clip stretched to the target tempo and shifted by its planned transposition,
// and optionally the two mixed.
#pragma once

namespace tandro::cli {

// Its usage lines, for the tool's help.
extern const char* const renderUsageText;

// `argc`/`argv`: the arguments after the command's name. Returns 0 when every file was written,
// 1 when a clip, the plan or a write failed, 2 on a usage error.
int runRender(int argc, char** argv);

} // namespace tandro::cli
