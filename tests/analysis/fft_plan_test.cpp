/*
 * Builds FFT plans, checks their tables and refusals, then runs seeded noise through the
 * transforms that use them. Results are judged in two ways: against a directly summed DFT within a
 * tolerance, and bit for bit between each available vector path and the scalar loop. The
 * transforms overwrite their real and imaginary arrays, so inputs are copied before the call.
 */
#include "analysis/fft_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tandro;

namespace {

// Deterministic values in [-1, 1).
std::vector<float> noise(size_t count, uint32_t seed)
{
    std::vector<float> v(count);
    uint32_t s = seed;
    for (float& x : v) {
        // Unsigned overflow wraps modulo 2^32, so a seed gives the same sequence everywhere.
        s = s * 1664525u + 1013904223u;
        // The top 24 bits, moved to -2^23 .. 2^23 - 1, fit a float exactly, so nothing here
        // rounds.
        x = float(int32_t(s >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
}

} // namespace

TEST(FftPlan, TablesForTenBits)
{
    FftPlan plan;
    ASSERT_TRUE(makeFftPlan(10, plan));
    EXPECT_EQ(plan.size, 1024);
    EXPECT_EQ(plan.bits, 10);
    ASSERT_EQ(plan.bitReverse.size(), 1024u);
    EXPECT_EQ(plan.bitReverse[0], 0);
    // In ten bits 0000000001 reverses to 1000000000, which is 512, and 3 to 1100000000, which is
    // 768.
    EXPECT_EQ(plan.bitReverse[1], 512);
    EXPECT_EQ(plan.bitReverse[3], 768);
    EXPECT_EQ(plan.bitReverse[1023], 1023);
    EXPECT_EQ(plan.bitReverse[0x155], 0x2AA);
    ASSERT_EQ(plan.cosTable.size(), 512u);
    ASSERT_EQ(plan.sinTable.size(), 512u);
    EXPECT_EQ(plan.cosTable[0], 1.0f);
    EXPECT_EQ(plan.sinTable[0], 0.0f);
    // Made in double and rounded once: cos(pi/2) keeps its tiny double residue.
    EXPECT_EQ(plan.cosTable[256], float(std::cos(6.283185307179586 * 256.0 / 1024.0)));
    // The table holds plus sine; the forward kernel's minus sign is not stored in it.
    EXPECT_EQ(plan.sinTable[256], 1.0f);
    EXPECT_EQ(plan.sinTable[85], float(std::sin(6.283185307179586 * 85.0 / 1024.0)));
}

TEST(FftPlan, RejectsSizesOutOfRange)
{
    FftPlan plan;
    EXPECT_FALSE(makeFftPlan(0, plan));
    // A refused plan must be left empty, not half built.
    EXPECT_EQ(plan.size, 0);
    EXPECT_FALSE(makeFftPlan(21, plan));
    EXPECT_TRUE(plan.bitReverse.empty());
}

// Forward kernel exp(-2*pi*i*j*k/N), checked against a direct DFT in double.
TEST(FftPlan, MatchesDirectTransform)
{
    for (int32_t bits : {1, 2, 3, 5, 10}) {
        FftPlan plan;
        ASSERT_TRUE(makeFftPlan(bits, plan));
        const int32_t n = plan.size;
        std::vector<float> re = noise(size_t(n), 7u + uint32_t(bits));
        std::vector<float> im = noise(size_t(n), 99u + uint32_t(bits));
        const std::vector<float> re0 = re;
        const std::vector<float> im0 = im;
        forwardTransform(plan, re.data(), im.data());
        for (int32_t k = 0; k < n; ++k) {
            double sr = 0.0;
            double si = 0.0;
            for (int32_t j = 0; j < n; ++j) {
                // The kernel repeats every n steps, so reducing j * k first keeps the angle within
                // one turn: for n = 8, j = 3, k = 5, 15 becomes 7.
                const double a = -6.283185307179586 * double((int64_t(j) * k) % n) / double(n);
                sr += re0[size_t(j)] * std::cos(a) - im0[size_t(j)] * std::sin(a);
                si += re0[size_t(j)] * std::sin(a) + im0[size_t(j)] * std::cos(a);
            }
            // Rounding error grows with the size, so the bound runs from 2e-5 at n = 2 to about
            // 0.01 at n = 1024.
            const double tol = 1e-5 * n;
            ASSERT_NEAR(re[size_t(k)], sr, tol) << "bits " << bits << " bin " << k;
            ASSERT_NEAR(im[size_t(k)], si, tol) << "bits " << bits << " bin " << k;
        }
    }
}

// Every vector path must give the same bits as the plain loop, or results would depend on
// the machine.
TEST(FftPlan, AllPathsAreBitIdentical)
{
    for (VectorPath path : allVectorPaths) {
        if (!vectorPathAvailable(path))
            continue; // the onset lanes tests report the paths this processor lacks
        for (int32_t bits : {3, 4, 5, 6, 10, 13}) {
            FftPlan plan;
            ASSERT_TRUE(makeFftPlan(bits, plan));
            // Set after building, so that the plan runs on the path under test.
            plan.path = path;
            std::vector<float> re1 = noise(size_t(plan.size), 3u);
            std::vector<float> im1 = noise(size_t(plan.size), 4u);
            std::vector<float> re2 = re1;
            std::vector<float> im2 = im1;
            // Input stored in bit-reversed order by the caller.
            std::vector<float> re3(re1.size());
            std::vector<float> im3(im1.size());
            for (size_t j = 0; j < re1.size(); ++j) {
                // Bit reversal is its own inverse: with three bits, sample 1 goes to slot 4 and
                // sample 4 to slot 1.
                re3[size_t(plan.bitReverse[j])] = re1[j];
                im3[size_t(plan.bitReverse[j])] = im1[j];
            }
            forwardTransform(plan, re1.data(), im1.data());
            forwardTransformScalar(plan, re2.data(), im2.data());
            forwardTransformPermuted(plan, re3.data(), im3.data());
            const char* name = vectorPathName(path);
            // memcmp also tells 0.0 from -0.0, which a float comparison takes as equal.
            EXPECT_EQ(0, std::memcmp(re1.data(), re2.data(), re1.size() * sizeof(float))) << name << bits;
            EXPECT_EQ(0, std::memcmp(im1.data(), im2.data(), im1.size() * sizeof(float))) << name << bits;
            EXPECT_EQ(0, std::memcmp(re1.data(), re3.data(), re1.size() * sizeof(float))) << name << bits;
            EXPECT_EQ(0, std::memcmp(im1.data(), im3.data(), im1.size() * sizeof(float))) << name << bits;
        }
    }
}
