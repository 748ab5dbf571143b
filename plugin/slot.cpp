#include "plugin/slot.hpp"

#include <algorithm>
#include <cstring>

namespace tandro {

bool operator==(const SlotSnapshot& a, const SlotSnapshot& b)
{
    return a.state == b.state && a.progressPercent == b.progressPercent && a.failure == b.failure &&
           std::strcmp(a.fileName, b.fileName) == 0 && a.analysis == b.analysis && a.view == b.view;
}

void fileNameOfPath(const std::string& path, char (&out)[slotFileNameBytes])
{
    constexpr std::size_t longest = slotFileNameBytes - 1; // the NUL takes the last byte
    const std::size_t cut = path.find_last_of("/\\");
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    std::size_t length = path.size() - start;
    if (length > longest) {
        // Never end inside a UTF-8 character: drop the continuation bytes (10xxxxxx) of the one
        // that straddles the limit, at most three, so a name in another encoding loses at most
        // three more.
        length = longest;
        const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80; };
        for (int dropped = 0; dropped < 3 && continuation(start + length); ++dropped)
            --length;
    }
    std::memcpy(out, path.data() + start, length);
    std::memset(out + length, 0, sizeof(out) - length);
}

SlotState Slot::state() const
{
    if (request.inFlight)
        return SlotState::loading;
    if (missing)
        return SlotState::missing;
    return analysis.hasAnalysis ? SlotState::ready : SlotState::empty;
}

SlotSnapshot Slot::snapshot(int32_t jobProgress) const
{
    SlotSnapshot s;
    s.state = state();
    if (s.state == SlotState::loading)
        s.progressPercent = std::clamp(jobProgress, -1, 99);
    else if (failure.reason)
        s.failure = static_cast<int32_t>(*failure.reason);
    fileNameOfPath(path, s.fileName);
    s.analysis = analysis;
    s.view = view;
    return s;
}

} // namespace tandro
