// read_tags FILE...: prints FILE<TAB>BPM<TAB>KEY for each file as TagLib reads its tempo and key
// tags (empty fields for absent tags), or FILE<TAB>error when it cannot be read. For the tests.
#include "library/tag_fields.hpp"
#include "library/tag_rewrite.hpp"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_tags FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        tandro::TagTexts texts;
        const tandro::TagContainer container = tandro::tagContainerOfPath(argv[i]);
        if (!tandro::readTagFields(argv[i], container, texts)) {
            std::printf("%s\terror\n", argv[i]);
            status = 1;
            continue;
        }
        std::printf("%s\t%s\t%s\n", argv[i], texts.bpm.c_str(), texts.key.c_str());
    }
    return status;
}
