// Constants for the natural log of a float computed in double-precision lanes: x = 2^k z with
// z near a table centre c, log(x) = log(c) + k ln 2 + p(z / c - 1) with a degree-4 polynomial
// p. These are the C library's own table and coefficients, and the lanes repeat its
// operations one by one without fused multiply-adds, so each lane gives the float that
// std::log gives. Checked over every positive normal float (tools/float_log_sweep), and it
// holds for both of the library's variants (with and without fused multiply-add).
#pragma once

#include <cstdint>

namespace tandro {

constexpr int32_t floatLogTableBits = 4;
constexpr int32_t floatLogTableSize = 1 << floatLogTableBits;
// Bit pattern subtracted from x so that z falls in [0x3f330000, 2 * that) as a float.
constexpr uint32_t floatLogOffset = 0x3f330000u;

// 1 / c for each subinterval of z, indexed by the 4 mantissa bits below the exponent.
alignas(64) constexpr double floatLogInverseCentre[floatLogTableSize] = {
    0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010bp+0,  0x1.3c995b0b80385p+0,
    0x1.30d190c8864a5p+0, 0x1.25e227b0b8eap+0,  0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
    0x1.0953f419900a7p+0, 0x1p+0,               0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,
    0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1, 0x1.767dcf5534862p-1,
};

// log(c) for the same subintervals.
alignas(64) constexpr double floatLogCentre[floatLogTableSize] = {
    -0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2, -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3,
    -0x1.6574f0ac07758p-3, -0x1.1aa2bc79c81p-3,   -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4,
    -0x1.252f438e10c1ep-5, 0x0p+0,                0x1.aa5aa5df25984p-5,  0x1.c5e53aa362eb4p-4,
    0x1.526e57720db08p-3,  0x1.bc2860d22477p-3,   0x1.1058bc8a07ee1p-2,  0x1.4043057b6ee09p-2,
};

constexpr double floatLogLn2 = 0x1.62e42fefa39efp-1;

// p(r) = r + a2 r^2 + a3 r^3 + a4 r^4, evaluated as ((a4 r^2) + (a3 r + a2)) r^2 + (y0 + r).
constexpr double floatLogA4 = -0x1.00ea348b88334p-2;
constexpr double floatLogA3 = 0x1.5575b0be00b6ap-2;
constexpr double floatLogA2 = -0x1.ffffef20a4123p-2;

} // namespace tandro
