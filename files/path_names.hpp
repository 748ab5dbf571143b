// The parts of a path and paths made of parts, by their slashes alone: no file-system call, so a
// name that does not exist yet splits like one that does.
#pragma once

#include <string>

namespace tandro {

// The folder of `path`: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);

// The name after the last slash; the whole path when it has none.
std::string baseNameOf(const std::string& path);

// The name without its folder and its last extension; a leading dot (".hidden") is no extension.
std::string stemOf(const std::string& path);

// `name` in `folder`, with one slash between them whether or not the folder ends in one.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace tandro
