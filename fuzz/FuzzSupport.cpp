/*
 * Gives fuzz targets one private temporary folder per process, made on first use under TMPDIR or
 * /tmp and removed at exit, and a writer that puts an input's bytes into a file there.
 */
#include "FuzzTarget.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fuzz {

const std::string& scratchFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zumi-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        // atexit takes a plain function, so the finished path is copied into a static that the
        // captureless lambda can reach.
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return pattern;
    }();
    return folder;
}

bool writeScratchFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        // A zero or failed write stops the loop, and the size check below then reports false.
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    ::close(fd);
    return written == size;
}

} // namespace fuzz
