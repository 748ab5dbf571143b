// Which tags a file gets is told from its bytes, never its name.
#include "library/tag_container.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace tandro;

// Gives the bytes a file of their own and asks tagContainerOf about its open descriptor. The write
// leaves the offset at the end of the file, so a format is found here only if the check reads from
// the start whatever the offset.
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

// Builds NUL bytes by count, since a literal holding them would be cut at its first NUL on
// becoming a std::string.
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
    // Seven bits go into each byte, highest group first, so no size byte has its top bit set: 300
    // is 2 * 128 + 44 and gives 0, 0, 2, 44. A body must stay below 2^28 bytes to fit.
    h += static_cast<char>((body >> 21) & 0x7f);
    h += static_cast<char>((body >> 14) & 0x7f);
    h += static_cast<char>((body >> 7) & 0x7f);
    h += static_cast<char>(body & 0x7f);
    return h + zeros(body);
}

TEST(TagContainer, EachFormatFromItsFirstBytes)
{
    // Only FF FB 90 is stored, because the conversion from a literal stops at the NUL; the zeros
    // appended in the table supply the fourth header byte.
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

// Byte i of the number, counted from the lowest, goes to place i or 3 - i: 5000 is 0x1388, so it
// becomes 88 13 00 00 for RIFF and 00 00 13 88 for FORM.
std::string size32(uint32_t n, bool bigEndian)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(bigEndian ? 3 - i : i)] = static_cast<char>((n >> (8 * i)) & 0xff);
    return b;
}

// A RIFF or FORM file of `chunks` whose outer size is `outer` (or the true one).
std::string container(bool aiff, const std::string& chunks, int64_t outer = -1)
{
    // The outer size counts the four-byte form type and the chunks, but not the eight bytes before
    // them. The parameter is 64 bits wide so that 0xffffffff can be asked for while a negative
    // value still means the true size.
    const uint32_t size = outer >= 0 ? static_cast<uint32_t>(outer) : static_cast<uint32_t>(chunks.size() + 4);
    return (aiff ? "FORM" : "RIFF") + size32(size, aiff) + (aiff ? "AIFF" : "WAVE") + chunks;
}

std::string chunk(const char* id, const std::string& body, bool bigEndian, int64_t claimed = -1, bool pad = true)
{
    // A claimed size changes just the size field, while the body and its pad follow the real
    // length. The pad is not counted: 99 bytes of body are written as 100 with a size of 99.
    const uint32_t size = claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(body.size());
    return id + size32(size, bigEndian) + body + (pad && body.size() % 2 != 0 ? std::string(1, '\0') : "");
}

ChunkProblem problemOfBytes(const std::string& bytes, TagContainer container)
{
    char path[] = "/tmp/tag_container_test.XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const ChunkProblem found = chunkProblemOf(fd, container);
    // The offset is the caller's: a copy made after the check must start where it stands.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(bytes.size()));
    ::close(fd);
    ::unlink(path);
    return found;
}

// A declared size of 0xffffffff is told apart from one that merely disagrees with the file, in the
// outer header as in a chunk, and 0 has a verdict of its own in both places.
TEST(TagContainer, ChunksThatDisagreeWithTheFileAreNamed)
{
    // The format chunks hold only zeros, so a verdict of none rests on chunk names and sizes, not
    // on the format fields.
    const std::string wavFormat = chunk("fmt ", zeros(16), false);
    const std::string aiffFormat = chunk("COMM", zeros(18), true);
    const struct {
        bool aiff;
        std::string bytes;
        ChunkProblem expected;
    } cases[] = {
        {false, container(false, wavFormat + chunk("data", zeros(100), false)), ChunkProblem::none},
        {false, container(false, wavFormat + chunk("data", zeros(99), false) + chunk("id3 ", zeros(5), false)),
         ChunkProblem::none},
        {true, container(true, aiffFormat + chunk("SSND", zeros(100), true)), ChunkProblem::none},
        {false, container(false, wavFormat + chunk("data", zeros(100), false, 5000)), ChunkProblem::pastTheEnd},
        {true, container(true, aiffFormat + chunk("SSND", zeros(100), true, 5000)), ChunkProblem::pastTheEnd},
        {false, container(false, wavFormat + chunk("data", zeros(100), false, 0xffffffff)), ChunkProblem::unknownSize},
        {false, container(false, wavFormat + chunk("data", zeros(100), false), 0xffffffff), ChunkProblem::unknownSize},
        {false, container(false, wavFormat + chunk("data", zeros(100), false), 0), ChunkProblem::emptySize},
        {false, container(false, wavFormat + chunk("data", "", false) + chunk("LIST", zeros(8), false)),
         ChunkProblem::emptySize},
        {false, container(false, wavFormat + chunk("data", zeros(100), false), 50), ChunkProblem::sizeDisagrees},
        {false, container(false, wavFormat + chunk("data", zeros(100), false) + chunk("junk", "abc", false, -1, false)),
         ChunkProblem::missingPad},
        {false, container(false, wavFormat + chunk("junk", "abc", false, -1, false) + chunk("data", zeros(100), false)),
         ChunkProblem::missingPad},
        {true, container(true, aiffFormat + chunk("NAME", "abc", true, -1, false) + chunk("SSND", zeros(100), true)),
         ChunkProblem::missingPad},
        {false, container(false, wavFormat + chunk("junk", "abc", false) + chunk("data", zeros(100), false)),
         ChunkProblem::none},
        {false, container(false, wavFormat + chunk("LIST", zeros(8), false)), ChunkProblem::noAudio},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(problemOfBytes(cases[i].bytes, cases[i].aiff ? TagContainer::aiff : TagContainer::wav),
                  cases[i].expected)
            << "case " << i;
    // FLAC has no RIFF or FORM chunks to walk, so it gets none even from a body of zeros.
    EXPECT_EQ(problemOfBytes("fLaC" + zeros(40), TagContainer::flac), ChunkProblem::none);
}

} // namespace
