/*
 * Builds the default cache path from environment variables alone, without touching the disk, and
 * separately creates the folders above a given file.
 */
#include "library/cache_location.hpp"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace tandro {

std::string defaultCacheFile()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // A relative value is to be ignored, as the base-directory rules say.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return {};
        base = std::string(home) + "/.cache";
    }
    return base + "/tandro-lab-lite/analyses.sqlite";
}

bool makeCacheFolder(const std::string& file)
{
    // A bare name or a file directly under the root has no folder to make.
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string folder = file.substr(0, slash);
    // Each slash, then the end, closes one prefix: /a/b gives /a, then /a/b. Starting at 1 skips
    // the leading slash, which would give an empty path.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string step = folder.substr(0, at);
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the last step is checked
    // to be a folder.
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace tandro
