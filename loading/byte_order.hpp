// Reading fixed-width numbers from a byte image in either byte order.
// Callers check bounds first; these only assemble bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace tandro {

inline uint16_t readU16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint16_t readU16Be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline uint32_t readU32Le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t readU32Be(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8)
        | static_cast<uint32_t>(p[3]);
}

inline uint64_t readU64Le(const uint8_t* p)
{
    return static_cast<uint64_t>(readU32Le(p)) | (static_cast<uint64_t>(readU32Le(p + 4)) << 32);
}

inline uint64_t readU64Be(const uint8_t* p)
{
    return (static_cast<uint64_t>(readU32Be(p)) << 32) | static_cast<uint64_t>(readU32Be(p + 4));
}

inline float floatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double doubleFromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// True when the four bytes at p spell id.
inline bool hasId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

} // namespace tandro
