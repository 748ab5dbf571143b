// Standard output, written so that a lost line is an error: a full disk or a closed reader must
// not end the program with status 0 and half a record. A reader that is gone kills the program
// with SIGPIPE as usual; these functions see that failure only where SIGPIPE is ignored.
// Called from the main thread only.
#pragma once

#include <string>

namespace tandro::cli {

// Writes `text` to standard output's buffer. False once standard output has failed, now or
// before: what follows would be lost too.
bool writeOutput(const std::string& text);

// writeOutput, then flushes, for lines a reader should get as they come (and a batch should
// notice at once that nobody gets them).
bool writeOutputNow(const std::string& text);

// Flushes and closes standard output at the end of a command. When any of it was lost, prints
// "cannot write output: REASON" on standard error and returns 1 in place of a 0 `status`;
// otherwise returns `status`.
int closeOutput(int status);

} // namespace tandro::cli
