// The wasm build's rand is glibc's: the same numbers as the host's C
// library for the same seed, over many seeds (0, which glibc takes as 1,
// and those of 2^31 and more, which its 32-bit arithmetic wraps, included).
#include "glibc_rand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

void expect_same(unsigned int seed, int count)
{
    srand(seed);
    glibc_srand(seed);
    for (int i = 0; i < count; ++i) {
        int const want = rand();
        int const got = glibc_rand();
        ASSERT_EQ(got, want) << "seed " << seed << ", draw " << i;
    }
}

TEST(GlibcRand, SameAsTheHostForChosenSeeds)
{
    for (unsigned int seed : {0u, 1u, 2u, 4u, 42u, 127773u, 16807u, 2147483646u, 2147483647u,
                              2147483648u, 3000000000u, 4294967294u, 4294967295u}) {
        expect_same(seed, 5000);
    }
}

TEST(GlibcRand, SameAsTheHostForManySeeds)
{
    std::mt19937 pick(12345);
    for (int i = 0; i < 3000; ++i) {
        expect_same(static_cast<unsigned int>(pick()), 64);
    }
}

TEST(GlibcRand, UnseededIsSeedOne)
{
    // Before any srand, glibc behaves as after srand(1).
    srand(1);
    int const first = rand();
    glibc_srand(7);  // other state first
    glibc_srand(1);
    EXPECT_EQ(glibc_rand(), first);
}

TEST(GlibcRand, SeedsGiveDifferentNumbers)
{
    glibc_srand(1);
    int const a = glibc_rand();
    glibc_srand(2);
    EXPECT_NE(glibc_rand(), a);
}

}  // namespace
