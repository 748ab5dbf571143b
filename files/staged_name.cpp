/*
 * Builds staged names and reads the owner's pid back out of them. Formatting appends each piece to
 * the caller's buffer through helpers that return the new end and add no NUL. Reading tries the
 * current pattern first and then the earlier one, and a name that fits a pattern only in part
 * gives no owner.
 */
#include "files/staged_name.hpp"

#include <climits>
#include <cstring>

namespace tandro {

namespace {

constexpr char prefix[] = ".tandro-";
constexpr char suffix[] = ".part";

// Digits come out lowest first, so they are collected and copied in reverse: 120 is gathered as 0,
// 2, 1. The do loop runs once even for 0, which is written as one digit.
char* putDecimal(char* at, unsigned long value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *at++ = digits[--n];
    return at;
}

char* putText(char* at, const char* text)
{
    while (*text != '\0')
        *at++ = *text++;
    return at;
}

// A decimal number of 1 to 10 digits with no leading zero, from `text` up to `end`; -1 otherwise.
long long decimalBetween(const char* text, const char* end)
{
    const ptrdiff_t length = end - text;
    // Ten digits at most keep the value well inside long long. A lone 0 passes but 007 does not,
    // just as putDecimal writes numbers.
    if (length < 1 || length > 10 || (text[0] == '0' && length > 1))
        return -1;
    long long value = 0;
    for (const char* p = text; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

bool endsWith(const char* begin, const char* end, const char* tail)
{
    const size_t n = std::strlen(tail);
    return static_cast<size_t>(end - begin) >= n && std::memcmp(end - n, tail, n) == 0;
}

pid_t asPid(long long value)
{
    // The -1 of a failed parse and values beyond INT_MAX both become 0, which callers read as no
    // owner.
    return value > 0 && value <= INT_MAX ? static_cast<pid_t>(value) : 0;
}

// ".tandro-PID-N.part"
pid_t currentOwner(const char* name, const char* end)
{
    const size_t prefixLength = sizeof prefix - 1;
    if (std::strncmp(name, prefix, prefixLength) != 0 || !endsWith(name, end, suffix))
        return 0;
    const char* pidBegin = name + prefixLength;
    // The prefix ends in a dash, which the suffix lacks, so the two cannot overlap and numbersEnd
    // is never before pidBegin.
    const char* numbersEnd = end - (sizeof suffix - 1);
    const char* dash = static_cast<const char*>(std::memchr(pidBegin, '-', static_cast<size_t>(numbersEnd - pidBegin)));
    if (dash == nullptr || decimalBetween(dash + 1, numbersEnd) < 0)
        return 0;
    return asPid(decimalBetween(pidBegin, dash));
}

// ".OUTPUT.PID.N.part", OUTPUT one of the names a render gives its files.
pid_t earlierOwner(const char* name, const char* end)
{
    if (name[0] != '.' || !endsWith(name, end, suffix))
        return 0;
    const char* numbersEnd = end - (sizeof suffix - 1);
    const char* lastDot = numbersEnd;
    // Stops just after a dot: in .mix.wav.123.4.part lastDot ends on the 4, pidBegin then on the
    // 1, and mix.wav is left as the output.
    while (lastDot > name && *(lastDot - 1) != '.')
        --lastDot;
    if (lastDot <= name + 1 || decimalBetween(lastDot, numbersEnd) < 0)
        return 0;
    const char* pidEnd = lastDot - 1;
    const char* pidBegin = pidEnd;
    while (pidBegin > name && *(pidBegin - 1) != '.')
        --pidBegin;
    if (pidBegin <= name + 1)
        return 0;
    const char* outputBegin = name + 1;
    const char* outputEnd = pidBegin - 1;
    const size_t outputLength = static_cast<size_t>(outputEnd - outputBegin);
    const bool mix = (outputLength == 7 && std::memcmp(outputBegin, "mix.wav", 7) == 0) ||
                     (outputLength == 8 && std::memcmp(outputBegin, "mix.flac", 8) == 0);
    // The ending .synced.wav is 11 characters long, so asking for more than 11 demands a name
    // before it.
    const bool synced = (outputLength > 11 && endsWith(outputBegin, outputEnd, ".synced.wav")) ||
                        (outputLength > 12 && endsWith(outputBegin, outputEnd, ".synced.flac"));
    if (!mix && !synced)
        return 0;
    return asPid(decimalBetween(pidBegin, pidEnd));
}

} // namespace

void formatStagedName(pid_t pid, unsigned n, char (&out)[stagedNameBytes])
{
    char* at = putText(out, prefix);
    at = putDecimal(at, static_cast<unsigned long>(pid));
    *at++ = '-';
    at = putDecimal(at, n);
    at = putText(at, suffix);
    *at = '\0';
}

pid_t stagedNameOwner(const char* name)
{
    const char* end = name + std::strlen(name);
    const pid_t owner = currentOwner(name, end);
    return owner != 0 ? owner : earlierOwner(name, end);
}

} // namespace tandro
