#include "library/tag_fields.hpp"

#include "analysis/analysis_version.hpp"

#include <vector>

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tstringlist.h>
#include <taglib/unknownframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace tandro {

namespace {

constexpr const char* id3TempoFrame = "TBPM";
constexpr const char* id3KeyFrame = "TKEY";
constexpr const char* commentTempoField = "BPM";
constexpr const char* commentKeyField = "INITIALKEY";
constexpr const char* markField = ownTagsField;

// The writer's mark: one user text frame with its description, replacing an earlier one.
void setId3Mark(TagLib::ID3v2::Tag& tag, const std::string& text)
{
    if (text.empty())
        return;
    if (TagLib::ID3v2::UserTextIdentificationFrame* old = TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, markField))
        tag.removeFrame(old);
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(markField);
    frame->setText(TagLib::String(text, TagLib::String::UTF8));
    tag.addFrame(frame); // the tag owns it
}

void setId3Frame(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text)
{
    if (text.empty())
        return;
    tag.removeFrames(id);
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(TagLib::String(text, TagLib::String::UTF8));
    tag.addFrame(frame); // the tag owns it
}

void setId3Frames(TagLib::ID3v2::Tag& tag, const TagTexts& texts)
{
    setId3Frame(tag, id3TempoFrame, texts.bpm);
    setId3Frame(tag, id3KeyFrame, texts.key);
    setId3Mark(tag, texts.mark);
}

// TagLib reads the legacy COVERART comment (a bare base64 image) as a picture of type "Other" and
// MIME type "image/", and would write it back as a METADATA_BLOCK_PICTURE that older readers do not
// know. Such a picture goes back as the COVERART comment it came from, its value the same bytes.
void keepLegacyCoverArt(TagLib::Ogg::XiphComment& comment)
{
    std::vector<TagLib::FLAC::Picture*> legacy;
    for (TagLib::FLAC::Picture* picture : comment.pictureList())
        if (picture->type() == TagLib::FLAC::Picture::Other && picture->mimeType() == "image/" &&
            picture->description().isEmpty() && picture->width() == 0 && picture->height() == 0 &&
            picture->colorDepth() == 0 && picture->numColors() == 0)
            legacy.push_back(picture);
    for (TagLib::FLAC::Picture* picture : legacy) {
        comment.addField("COVERART", TagLib::String(picture->data().toBase64(), TagLib::String::Latin1), false);
        comment.removePicture(picture, true);
    }
}

void setComments(TagLib::Ogg::XiphComment& comment, const TagTexts& texts)
{
    keepLegacyCoverArt(comment);
    if (!texts.bpm.empty())
        comment.addField(commentTempoField, TagLib::String(texts.bpm, TagLib::String::UTF8), true);
    if (!texts.key.empty())
        comment.addField(commentKeyField, TagLib::String(texts.key, TagLib::String::UTF8), true);
    if (!texts.mark.empty())
        comment.addField(markField, TagLib::String(texts.mark, TagLib::String::UTF8), true);
}

std::string id3Frame(const TagLib::ID3v2::Tag* tag, const char* id)
{
    if (tag == nullptr)
        return {};
    const TagLib::ID3v2::FrameList& frames = tag->frameList(id);
    return frames.isEmpty() ? std::string() : frames.front()->toString().to8Bit(true);
}

std::string commentField(const TagLib::Ogg::XiphComment* comment, const char* name)
{
    if (comment == nullptr)
        return {};
    const TagLib::Ogg::FieldListMap& fields = comment->fieldListMap();
    const auto it = fields.find(name);
    return it == fields.end() || it->second.isEmpty() ? std::string() : it->second.front().to8Bit(true);
}

void readId3(const TagLib::ID3v2::Tag* tag, TagTexts& texts)
{
    texts.bpm = id3Frame(tag, id3TempoFrame);
    texts.key = id3Frame(tag, id3KeyFrame);
}

void readComments(const TagLib::Ogg::XiphComment* comment, TagTexts& texts)
{
    texts.bpm = commentField(comment, commentTempoField);
    texts.key = commentField(comment, commentKeyField);
}

// The version to save `tag` in: its own when TagLib can write it, 2.3 for a 2.2 tag (the version
// that carries all its frames), the one asked for a new tag.
TagLib::ID3v2::Version versionFor(const TagLib::ID3v2::Tag* tag, bool present, Id3Version asked)
{
    const unsigned own = present && tag != nullptr ? tag->header()->majorVersion() : 0;
    if (own == 2 || own == 3)
        return TagLib::ID3v2::v3;
    if (own == 4)
        return TagLib::ID3v2::v4;
    return asked == Id3Version::v3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

// The ID3v2.3 name of a frame 2.4 dropped, which TagLib reads as an opaque frame: a 2.3 frame
// keeps its name, a 2.2 one (RVA, EQU, TIM, TDA, TSI, the same layout in 2.3) gets its 2.3 name;
// empty for any other frame. (A 2.3 tag's TDAT and TIME TagLib reads into its date, and writes
// back from it.)
TagLib::ByteVector version3Name(const TagLib::ByteVector& id)
{
    static const char* const names[][2] = {{"RVAD", "RVAD"}, {"EQUA", "EQUA"}, {"TRDA", "TRDA"}, {"TSIZ", "TSIZ"},
                                           {"RVA", "RVAD"},  {"EQU", "EQUA"},  {"TIM", "TIME"},  {"TDA", "TDAT"},
                                           {"TSI", "TSIZ"}};
    for (const auto& name : names)
        if (id == name[0])
            return name[1];
    return {};
}

// TagLib reads the ID3v2.3 frames that 2.4 dropped (RVAD, EQUA, TRDA, TSIZ, and a 2.2 tag's
// RVA, EQU, TIM, TDA, TSI) as opaque frames it leaves out when saving. Saved as 2.3 they are
// valid: each goes back with its bytes as they were, as a plain opaque frame (at the tag's end).
void keepFramesOfVersion3(TagLib::ID3v2::Tag& tag, TagLib::ID3v2::Version version)
{
    if (version != TagLib::ID3v2::v3)
        return;
    std::vector<TagLib::ID3v2::Frame*> dropped;
    for (TagLib::ID3v2::Frame* frame : tag.frameList())
        if (!version3Name(frame->frameID()).isEmpty() && dynamic_cast<TagLib::ID3v2::UnknownFrame*>(frame) != nullptr)
            dropped.push_back(frame);
    for (TagLib::ID3v2::Frame* frame : dropped) {
        const TagLib::ByteVector body = static_cast<TagLib::ID3v2::UnknownFrame*>(frame)->data();
        // A frame as TagLib parses a new one: syncsafe size, no flags.
        TagLib::ByteVector raw = version3Name(frame->frameID());
        raw.append(TagLib::ID3v2::SynchData::fromUInt(body.size()));
        raw.append(TagLib::ByteVector(2, '\0'));
        raw.append(body);
        tag.removeFrame(frame); // deletes it
        tag.addFrame(new TagLib::ID3v2::UnknownFrame(raw));
    }
}

} // namespace

int id3VersionOf(const std::string& path, TagContainer container)
{
    const char* name = path.c_str();
    const TagLib::ID3v2::Tag* tag = nullptr;
    switch (container) {
    case TagContainer::mp3: {
        TagLib::MPEG::File file(name, false);
        return file.isValid() && file.hasID3v2Tag() ? static_cast<int>(file.ID3v2Tag()->header()->majorVersion()) : 0;
    }
    case TagContainer::wav: {
        TagLib::RIFF::WAV::File file(name, false);
        tag = file.isValid() && file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
        return tag != nullptr ? static_cast<int>(tag->header()->majorVersion()) : 0;
    }
    case TagContainer::aiff: {
        TagLib::RIFF::AIFF::File file(name, false);
        tag = file.isValid() && file.hasID3v2Tag() ? file.tag() : nullptr;
        return tag != nullptr ? static_cast<int>(tag->header()->majorVersion()) : 0;
    }
    default:
        break;
    }
    return 0;
}

bool writeTagFields(const std::string& path, TagContainer container, const TagTexts& texts, Id3Version newTagVersion)
{
    const char* name = path.c_str();
    switch (container) {
    case TagContainer::mp3: {
        TagLib::MPEG::File file(name, false);
        if (!file.isValid())
            return false;
        const TagLib::ID3v2::Version version = versionFor(file.ID3v2Tag(), file.hasID3v2Tag(), newTagVersion);
        setId3Frames(*file.ID3v2Tag(true), texts);
        keepFramesOfVersion3(*file.ID3v2Tag(), version);
        // Only the ID3v2 tag is written; an ID3v1 or APE tag stays as it was.
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
    }
    case TagContainer::flac: {
        TagLib::FLAC::File file(name, false);
        if (!file.isValid())
            return false;
        setComments(*file.xiphComment(true), texts);
        return file.save();
    }
    case TagContainer::oggVorbis: {
        TagLib::Ogg::Vorbis::File file(name, false);
        if (!file.isValid() || file.tag() == nullptr)
            return false;
        setComments(*file.tag(), texts);
        return file.save();
    }
    case TagContainer::wav: {
        TagLib::RIFF::WAV::File file(name, false);
        if (!file.isValid())
            return false;
        const TagLib::ID3v2::Version version = versionFor(file.ID3v2Tag(), file.hasID3v2Tag(), newTagVersion);
        setId3Frames(*file.ID3v2Tag(), texts);
        keepFramesOfVersion3(*file.ID3v2Tag(), version);
        // The INFO chunk, if any, stays as it was.
        return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, version);
    }
    case TagContainer::aiff: {
        TagLib::RIFF::AIFF::File file(name, false);
        if (!file.isValid())
            return false;
        const TagLib::ID3v2::Version version = versionFor(file.tag(), file.hasID3v2Tag(), newTagVersion);
        setId3Frames(*file.tag(), texts);
        keepFramesOfVersion3(*file.tag(), version);
        return file.save(version);
    }
    case TagContainer::none:
        break;
    }
    return false;
}

bool readTagFields(const std::string& path, TagContainer container, TagTexts& texts)
{
    texts = {};
    const char* name = path.c_str();
    switch (container) {
    case TagContainer::mp3: {
        TagLib::MPEG::File file(name, false);
        if (!file.isValid())
            return false;
        readId3(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr, texts);
        return true;
    }
    case TagContainer::flac: {
        TagLib::FLAC::File file(name, false);
        if (!file.isValid())
            return false;
        readComments(file.hasXiphComment() ? file.xiphComment() : nullptr, texts);
        return true;
    }
    case TagContainer::oggVorbis: {
        TagLib::Ogg::Vorbis::File file(name, false);
        if (!file.isValid())
            return false;
        readComments(file.tag(), texts);
        return true;
    }
    case TagContainer::wav: {
        TagLib::RIFF::WAV::File file(name, false);
        if (!file.isValid())
            return false;
        readId3(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr, texts);
        return true;
    }
    case TagContainer::aiff: {
        TagLib::RIFF::AIFF::File file(name, false);
        if (!file.isValid())
            return false;
        readId3(file.hasID3v2Tag() ? file.tag() : nullptr, texts);
        return true;
    }
    case TagContainer::none:
        break;
    }
    return false;
}

} // namespace tandro
