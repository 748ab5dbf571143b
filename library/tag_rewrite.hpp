// Writes tempo and key tags without ever leaving a damaged file: the file is copied to a staged
// name beside it (files/staged_file.hpp), TagLib edits the copy, the copy is synced and given
// the original's permissions, owner and (unless asked otherwise) modification time, and only
// then renamed over the original. A failure or a kill at any moment leaves the original as it
// was; a killed run's copy is a hidden ".tandro-*.part" file the next run removes. The audio data
// is copied byte for byte and TagLib touches only the tag blocks.
#pragma once

#include "library/tag_fields.hpp"

#include <string>

namespace tandro {

enum class TagRewriteError {
    none,
    missing,           // nothing (or no regular file) under that name
    fileReadOnly,      // the file has no write permission for us
    folderReadOnly,    // its folder takes no new file (permission or read-only file system)
    unsupportedFormat, // none of the five containers we tag
    tagsNotSaved,      // TagLib could not read or save the copy
    diskFull,
    fileChanged,       // another program changed the file while the copy was made
    writeFailed,       // any other file-system error
    interrupted,       // a signal is ending the process
};

struct TagRewriteOptions {
    bool keepModificationTime = true; // false: the file gets the time of the write (--touch)
};

// Rewrites the file `path` (a link is followed to the file it names) with `texts` set.
TagRewriteError rewriteTags(const std::string& path, const TagTexts& texts, const TagRewriteOptions& options);

// The container `path` would be tagged in, for a dry run; none when it cannot be read.
TagContainer tagContainerOfPath(const std::string& path);

// Words for a user.
const char* tagRewriteErrorText(TagRewriteError error);

} // namespace tandro
