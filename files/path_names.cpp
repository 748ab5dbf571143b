/*
 * Splits and joins path strings at the last slash, with stemOf building on baseNameOf.
 */
#include "files/path_names.hpp"

namespace tandro {

std::string folderOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    // For "/a.wav" the cut is 0 and the substring would be empty, so the root is returned
    // explicitly.
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string baseNameOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string stemOf(const std::string& path)
{
    std::string name = baseNameOf(path);
    // Only the last extension goes: "mix.tar.gz" gives "mix.tar".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace tandro
