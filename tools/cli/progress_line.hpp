// The one line on standard error that tells how far a command has come, rewritten in place on a
// terminal; only printed when standard error is one.
#pragma once

namespace tandro::cli {

// Clears the line and prints `format` (printf style) in its place, without a newline.
void showProgress(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Clears the line: before other output lands on the terminal, and once the work is done.
void clearProgress();

} // namespace tandro::cli
