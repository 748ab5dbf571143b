// How many clips the file descriptor limit (RLIMIT_NOFILE) lets a batch analyse at once.
#pragma once

namespace tandro::cli {

// Descriptors one analysis job holds at most at a time: the clip, and a second one on the same
// file for its second half (or, after that has closed, for a key pass). The tag reader's comes and
// goes before the clip opens.
constexpr unsigned descriptorsPerJob = 2;

// Descriptors kept free for the rest of the program: the C library and a sanitizer's run-time
// open a few of their own for a moment (a pipe's pair to test memory, a file under /proc).
constexpr unsigned spareDescriptors = 3;

// Descriptors the analysis cache holds while open: the database, its log and its shared index.
constexpr unsigned cacheDescriptors = 3;

// How many of `wanted` jobs the descriptors still free below the limit hold, less the spare ones
// and `reserved` more for another user; may be 0.
unsigned descriptorRoom(unsigned wanted, unsigned reserved);

// `wanted` jobs, or fewer when the descriptors still free below the limit, less the spare ones,
// would not hold them all; never below 1.
unsigned jobsWithinDescriptorLimit(unsigned wanted);

} // namespace tandro::cli
