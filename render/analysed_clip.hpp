// The clip a render decodes, taken from the very file that was analysed: the file is opened once,
// its identity checked against the one recorded at analysis, and decoded through that same
// descriptor. A file rewritten or swapped in between is refused rather than rendered with a plan
// made for other audio.
#pragma once

#include "files/file_error.hpp"
#include "files/file_identity.hpp"
#include "loading/decoded_clip.hpp"

#include <string>

namespace tandro {

// Decodes `path` into `clip` as loadClip does. `analysed` (null: no check) is the identity the
// file had when it was analysed. Returns none; loadFailed with the loader's reason in
// `loaderMessage`; or inputChanged when the file is not the one analysed (nothing decoded).
RenderError loadAnalysedClip(const std::string& path, const FileIdentity* analysed, DecodedClip& clip,
                             std::string& loaderMessage);

} // namespace tandro
