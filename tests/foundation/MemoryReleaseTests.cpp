/*
 * Checks that MemoryRelease::releaseUnused runs the callback of every registration still alive and
 * no longer runs one whose object was destroyed.
 */
#include "Platform/Foundation/MemoryRelease.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(MemoryReleaseTest, EveryLiveRegistrationRunsAndAGoneOneNever)
{
    int first = 0, second = 0;
    auto one = std::make_unique<MemoryRelease>([&] { ++first; });
    MemoryRelease two([&] { ++second; });
    MemoryRelease::releaseUnused();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    one.reset();
    MemoryRelease::releaseUnused();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

} // namespace
