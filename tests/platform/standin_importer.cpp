// Stands in for the importer. Records its arguments, argv[0] first, byte for
// byte and one a line, in "<its path>.args" (its path as the system knows
// it, whatever argv[0] says), and its process id in
// "<its path>.pid" (each file renamed into place whole). With "--wait" it
// then waits until the test creates "<its path>.release" or removes the
// stand-in itself (for ten minutes at most); it exits with the status after "--exit" (0 without it).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace {

bool writeWhole(const std::string& path, const std::string& text)
{
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return !error;
}

} // namespace

int main(int argc, char* argv[])
{
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return 1;
    std::string arguments;
    int status = 0;
    bool wait = false;
    for (int i = 0; i < argc; ++i) {
        arguments += std::string(argv[i]) + '\n';
        const std::string_view word = argv[i];
        if (i + 1 < argc && word == "--exit")
            status = std::atoi(argv[i + 1]);
        wait = wait || word == "--wait";
    }
    if (!writeWhole(self + ".pid", std::to_string(getpid())) || !writeWhole(self + ".args", arguments))
        return 1;
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 10min;
    while (wait && !std::filesystem::exists(self + ".release") && std::filesystem::exists(self) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(20ms);
    return status;
}
