#include "cli/progress_line.hpp"

#include <cstdarg>
#include <cstdio>

namespace tandro::cli {

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* clearLine = "\r\033[K";

} // namespace

void showProgress(const char* format, ...)
{
    std::fputs(clearLine, stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void clearProgress()
{
    std::fputs(clearLine, stderr);
}

} // namespace tandro::cli
