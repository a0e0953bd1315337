// Stands in for QJBATCH.EXE: writes the command line it received to
// "commandline.txt" beside itself.
#include <windows.h>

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
    return 0;
}
