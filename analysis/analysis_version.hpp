// The analysis's own version: stored results (the command line's cache) are only reused by the
// same version. Raise it with every change that alters any result the analysis gives.
#pragma once

#include <cstdint>

namespace tandro {

constexpr int32_t analysisVersion = 4;

// The tag field that marks the tags this program wrote, with this version (an ID3 TXXX frame's
// description, a Vorbis comment's name): one spelling for the writer and the readers.
constexpr const char* ownTagsField = "TANDRO_ANALYSIS";

} // namespace tandro
