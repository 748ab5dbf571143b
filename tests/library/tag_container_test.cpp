// Which tags a file gets is told from its bytes, never its name.
#include "library/tag_container.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace tandro;

TagContainer containerOfBytes(const std::string& bytes)
{
    char path[] = "/tmp/tag_container_test.XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const TagContainer found = tagContainerOf(fd);
    ::close(fd);
    ::unlink(path);
    return found;
}

std::string zeros(size_t n)
{
    return std::string(n, '\0');
}

// An ID3v2 header whose body is `body` bytes (syncsafe size), followed by the body.
std::string id3(size_t body)
{
    std::string h = "ID3";
    h += '\x04';
    h += '\0';
    h += '\0';
    h += static_cast<char>((body >> 21) & 0x7f);
    h += static_cast<char>((body >> 14) & 0x7f);
    h += static_cast<char>((body >> 7) & 0x7f);
    h += static_cast<char>(body & 0x7f);
    return h + zeros(body);
}

TEST(TagContainer, EachFormatFromItsFirstBytes)
{
    const std::string mpegFrame = "\xff\xfb\x90\x00";
    std::string vorbisPage = "OggS" + zeros(24) + "\x01vorbis" + zeros(8);
    std::string opusPage = "OggS" + zeros(24) + "OpusHead" + zeros(8);
    const struct {
        std::string bytes;
        TagContainer expected;
    } cases[] = {
        {"RIFF" + zeros(4) + "WAVEfmt ", TagContainer::wav},
        {"FORM" + zeros(4) + "AIFFCOMM", TagContainer::aiff},
        {"FORM" + zeros(4) + "AIFCFVER", TagContainer::aiff},
        {"fLaC" + zeros(40), TagContainer::flac},
        {id3(300) + "fLaC" + zeros(8), TagContainer::flac},
        {id3(300) + mpegFrame + zeros(8), TagContainer::mp3},
        {mpegFrame + zeros(40), TagContainer::mp3},
        {vorbisPage, TagContainer::oggVorbis},
        {opusPage, TagContainer::none},
        {"RIFF" + zeros(4) + "AVI LIST", TagContainer::none},
        {id3(300) + "text", TagContainer::none},
        {id3(5000), TagContainer::none}, // the tag runs to the end: nothing after it
        {"plain text, not audio\n", TagContainer::none},
        {"", TagContainer::none},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(containerOfBytes(cases[i].bytes), cases[i].expected) << "case " << i;
}

} // namespace
