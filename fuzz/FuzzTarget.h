#pragma once

// Each fuzz target is a plain function over bytes, in libFuzzer's form:
// built with clang and -DZUMI_FUZZ=ON it is a libFuzzer program; in the
// ordinary build ReplayCorpus.cpp runs it over its checked-in corpus.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

inline std::string text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A private folder for the run, made once and removed at exit.
const std::string& scratchFolder();

// Writes an input where a decoder reads it from a file, replacing what was
// there. Unlike the application's own writes it never syncs: the file lives
// for one input, and a sync per input would slow the fuzzing a hundredfold.
bool writeScratchFile(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace fuzz
