// Stands in for the importer: records its arguments (its own path first, one
// per line) in "<its path>.args" and its process id in "<its path>.pid",
// then sleeps for the seconds after "--sleep" and exits with the status after
// "--exit" (0 when not given).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void writeAtomically(const std::string& path, const std::string& text)
{
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
    }
    std::filesystem::rename(partial, path);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string arguments;
    int status = 0;
    int sleepSeconds = 0;
    for (int i = 0; i < argc; ++i) {
        arguments += std::string(argv[i]) + '\n';
        const std::string word = argv[i];
        if (i + 1 < argc && word == "--exit")
            status = std::atoi(argv[i + 1]);
        if (i + 1 < argc && word == "--sleep")
            sleepSeconds = std::atoi(argv[i + 1]);
    }
    writeAtomically(std::string(argv[0]) + ".pid", std::to_string(getpid()));
    writeAtomically(std::string(argv[0]) + ".args", arguments);
    std::this_thread::sleep_for(std::chrono::seconds(sleepSeconds));
    return status;
}
