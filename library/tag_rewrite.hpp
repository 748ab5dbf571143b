// Writes tempo and key tags without ever leaving a damaged file: the file is copied to a staged
// name beside it (files/staged_file.hpp), TagLib edits the copy, the copy is synced and given
// the original's permissions, owner and (unless asked otherwise) modification time, and only
// then swapped with the original (renamed over it where names cannot be swapped), which goes back
// should another program have opened it meanwhile. A failure or a kill at any moment leaves the
// original as it was; a killed run's copy is a hidden ".tandro-*.part" file the next run removes. The audio data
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
    fileAppendOnly,    // chattr +a: it can only grow
    fileImmutable,     // chattr +i
    folderAppendOnly,  // no name in it may be replaced
    folderImmutable,
    openElsewhere,     // another program has it open (it may still be writing it)
    ownerNotKept,      // the copy could not be given the file's owner or group
    grewMeanwhile,     // tagged, but another program opened or added to the replaced file meanwhile
    // A WAV or AIFF file whose chunks disagree with it (ChunkProblem) is left alone.
    chunkSizeDisagrees,
    chunkPastTheEnd,
    chunkUnknownSize,
    chunkEmptySize,
    chunkMissingPad,
    chunkNoAudio,
};

struct TagRewriteOptions {
    bool keepModificationTime = true; // false: the file gets the time of the write (--touch)
    Id3Version newId3Version = Id3Version::v4; // for a file without an ID3v2 tag
};

// Rewrites the file `path` (a link is followed to the file it names) with `texts` set. The file
// is rewritten only while no other program has it open: a write lease (or, where none can be
// had, a look through /proc) comes first and is held until the copy has replaced it.
TagRewriteError rewriteTags(const std::string& path, const TagTexts& texts, const TagRewriteOptions& options);

// For a dry run: what would keep rewriteTags from writing `path`, every check it makes before
// copying (the lease taken and let go at once); none when it would go ahead.
TagRewriteError checkTagging(const std::string& path);

// The container `path` would be tagged in, for a dry run; none when it cannot be read.
TagContainer tagContainerOfPath(const std::string& path);

// Words for a user.
const char* tagRewriteErrorText(TagRewriteError error);

} // namespace tandro
