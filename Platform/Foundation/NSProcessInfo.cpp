/*
 * Provides the process-info singleton and its unique-string generator. Each string joins a random
 * UUID-shaped part from a shared mt19937_64 with the process id and a per-process counter. The
 * generator is seeded once from random_device and drawn from under a mutex. The counter is atomic.
 */
#include "Platform/Foundation/NSProcessInfo.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <random>

#include <unistd.h>

NSProcessInfo& NSProcessInfo::processInfo()
{
    static NSProcessInfo info;
    return info;
}

int NSProcessInfo::processIdentifier() const
{
    return static_cast<int>(::getpid());
}

std::string NSProcessInfo::globallyUniqueString()
{
    static std::atomic<std::uint64_t> counter{0};
    static std::mutex randomLock;
    // Seeded from eight random_device draws on the first call only.
    static std::mt19937_64 random{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};

    std::uint64_t high, low;
    {
        std::lock_guard lock(randomLock);
        high = random();
        low = random();
    }
    // Version 4, variant 1 bits, as in any random UUID.
    high = (high & ~std::uint64_t(0xF000)) | 0x4000;
    // Clears the top two bits of low and sets them to binary 10.
    low = (low & ~(std::uint64_t(0xC) << 60)) | (std::uint64_t(0x8) << 60);

    // The first string gets count 1.
    std::uint64_t count = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    // The longest output is 36 UUID characters, then "-", up to 8 pid digits, "-" and 16 counter
    // digits. That is 62 characters plus the terminator, well within 80.
    char text[80];
    std::snprintf(text, sizeof text, "%08" PRIX64 "-%04" PRIX64 "-%04" PRIX64 "-%04" PRIX64 "-%012" PRIX64 "-%X-%016" PRIX64,
        high >> 32, (high >> 16) & 0xFFFF, high & 0xFFFF, low >> 48, low & std::uint64_t(0xFFFFFFFFFFFF),
        static_cast<unsigned>(processIdentifier()), count);
    return text;
}
