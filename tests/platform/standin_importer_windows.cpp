// Stands in for QJBATCH.EXE: writes the command line it received to
// "commandline.txt" beside itself; then, when the command line holds
// " /SLEEP", sleeps for ten seconds, and exits with the number after
// " /EXIT=" (0 without it).
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main()
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return 1;
    const auto directory = std::filesystem::path(std::string(self, length)).parent_path();
    const auto partial = directory / "commandline.txt.partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << GetCommandLineA();
        if (!out)
            return 1;
    }
    std::filesystem::rename(partial, directory / "commandline.txt");
    const std::string commandLine = GetCommandLineA();
    if (commandLine.find(" /SLEEP") != std::string::npos)
        Sleep(10000);
    const auto exit = commandLine.find(" /EXIT=");
    return exit == std::string::npos ? 0 : std::atoi(commandLine.c_str() + exit + 7);
}
