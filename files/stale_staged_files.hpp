// Staged files that a render killed outright (SIGKILL, a power cut) left in its output folder:
// no handler ran for them, so the next render into that folder removes them.
#pragma once

#include <string>

namespace tandro {

// Removes from `folder` each regular file whose name is exactly a staged name (see
// staged_name.hpp) and whose process no longer exists. Files of a live process, of another
// user's process, and anything named otherwise stay. Returns how many were removed.
int removeStaleStagedFiles(const std::string& folder);

} // namespace tandro
