#include "pipeline/file_tags.hpp"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace tandro {

FileTags::FileTags(const std::string& path)
{
    const TagLib::FileRef file(path.c_str(), false);
    if (!file.isNull() && file.file() != nullptr && file.file()->isValid())
        map = std::make_unique<TagLib::PropertyMap>(file.file()->properties());
}

FileTags::~FileTags() = default;

} // namespace tandro
