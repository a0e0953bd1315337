#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

// The contents of a file that another process creates whole (it renames a
// finished file into place), once it appears; nothing if it never does.
inline std::optional<std::string> waitForFile(const std::filesystem::path& path)
{
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > giveUp)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
