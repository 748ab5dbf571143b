// The portable build's stand-ins for glibc 2.35's _dl_find_object and 2.36's arc4random
// (packaging/portable/glibc_2_34_floor.c), linked into this test as into the shipped binaries:
// the unwinder reads only the return value and the PT_GNU_EH_FRAME address, so those must be
// glibc's own answers for every kind of object, and arc4random must give random words.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern "C" uint32_t arc4random(void);

namespace {

int localFunction(int x) { return x + 1; }

using FindObject = int (*)(void*, dl_find_object*);

struct AddressCase {
    std::string what;
    void* address;
};

std::vector<AddressCase> addressCases()
{
    int onStack = 0;
    return {
        {"a function of this program", reinterpret_cast<void*>(&localFunction)},
        {"a function of libm", dlsym(RTLD_DEFAULT, "cos")},
        {"a function of the C++ runtime", dlsym(RTLD_DEFAULT, "_ZSt9terminatev")},
        {"data of the C library", dlsym(RTLD_DEFAULT, "environ")},
        {"the stack, in no object", &onStack},
        {"address zero", nullptr},
    };
}

TEST(GlibcFloor, FindObjectGivesGlibcsAnswerForEveryKindOfAddress)
{
    const auto glibcFind = reinterpret_cast<FindObject>(dlsym(RTLD_DEFAULT, "_dl_find_object"));
    if (glibcFind == nullptr)
        GTEST_SKIP() << "this C library has no _dl_find_object to compare with";
    for (const AddressCase& c : addressCases()) {
        SCOPED_TRACE(c.what);
        dl_find_object ours {};
        dl_find_object theirs {};
        const int ourResult = _dl_find_object(c.address, &ours);
        const int theirResult = glibcFind(c.address, &theirs);
        ASSERT_EQ(ourResult, theirResult);
        if (ourResult != 0)
            continue;
        EXPECT_NE(ours.dlfo_eh_frame, nullptr);
        EXPECT_EQ(ours.dlfo_eh_frame, theirs.dlfo_eh_frame);
        EXPECT_EQ(ours.dlfo_map_end, theirs.dlfo_map_end);
        EXPECT_LE(ours.dlfo_map_start, c.address);
        EXPECT_GT(ours.dlfo_map_end, c.address);
    }
}

TEST(GlibcFloor, Arc4randomGivesDifferentWords)
{
    std::set<uint32_t> words;
    for (int i = 0; i < 64; ++i)
        words.insert(arc4random());
    // 64 random 32-bit words hold a repeat with a chance of about 5e-7.
    EXPECT_GE(words.size(), 63u);
}

} // namespace
