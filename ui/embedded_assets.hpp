// The window's fonts, logo and icon images, compiled into the program by
// resources/embed_assets.py so that the window reads no file at run time.
#pragma once

#include <cstdint>

namespace tandro::assets {

// Rajdhani Bold and Regular, subsets of the 98 characters the window draws (TrueType).
extern const unsigned char rajdhaniBold[];
extern const unsigned int rajdhaniBoldSize;
extern const unsigned char rajdhaniRegular[];
extern const unsigned int rajdhaniRegularSize;

// The maker logo: PNG, 368 x 296, white on transparent.
extern const unsigned char makerLogo[];
extern const unsigned int makerLogoSize;

// One square window icon image: width x height pixels, 0xAARRGGBB per pixel, row by row.
struct IconImage {
    int width;
    int height;
    const uint32_t* argb;
};

// 16, 24, 32, 48, 64, 128 and 256 pixels, smallest first.
extern const IconImage windowIcons[];
extern const unsigned int windowIconsCount;

} // namespace tandro::assets
