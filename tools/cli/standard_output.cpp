#include "cli/standard_output.hpp"

#include "cli/command.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tandro::cli {

namespace {

int firstError = 0; // errno of the first failed write; 0 while all went well

// Keeps the first failure's reason: a later one is often only its consequence.
void noteFailure(int error)
{
    if (firstError == 0)
        firstError = error != 0 ? error : EIO;
}

} // namespace

bool writeOutput(const std::string& text)
{
    if (firstError != 0)
        return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::ferror(stdout))
        noteFailure(errno);
    return firstError == 0;
}

bool writeOutputNow(const std::string& text)
{
    if (!writeOutput(text))
        return false;
    errno = 0;
    if (std::fflush(stdout) != 0)
        noteFailure(errno);
    return firstError == 0;
}

int closeOutput(int status)
{
    errno = 0;
    if (std::fflush(stdout) != 0)
        noteFailure(errno);
    if (std::ferror(stdout))
        noteFailure(errno);
    errno = 0;
    if (std::fclose(stdout) != 0)
        noteFailure(errno);
    if (firstError == 0)
        return status;
    std::fprintf(stderr, "%s: cannot write output: %s\n", programName, std::strerror(firstError));
    return status == 0 ? 1 : status;
}

} // namespace tandro::cli
