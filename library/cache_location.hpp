// Where the analysis cache lives when the user names no file: $XDG_CACHE_HOME/tandro-lab-lite/,
// or ~/.cache/tandro-lab-lite/ when that variable is unset, empty or not absolute.
#pragma once

#include <string>

namespace tandro {

// The default cache file's path; empty when neither XDG_CACHE_HOME nor HOME gives a folder.
std::string defaultCacheFile();

// Makes the folder that holds `file`, and the folders above it (mode 0700 for new ones). False
// when it cannot be made.
bool makeCacheFolder(const std::string& file);

} // namespace tandro
