#pragma once

#include "Platform/Foundation/NSPathUtilities.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

// Points the application's home folder at a fresh, empty folder for the life
// of the object and removes it afterwards, so no test sees another's files.
class TemporaryHome {
public:
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zumi-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        _path = pattern;
        NSSetHomeDirectory(_path);
    }
    ~TemporaryHome()
    {
        NSSetHomeDirectory("");
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& path() const { return _path; }
    std::string documents() const { return _path + "/Documents"; }

private:
    std::string _path;
};
