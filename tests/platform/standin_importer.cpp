// Stands in for the importer: writes its arguments, its own path first, one
// per line, to "<its own path>.args".
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char* argv[])
{
    const std::string record = std::string(argv[0]) + ".args";
    const std::string partial = record + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = 0; i < argc; ++i)
            out << argv[i] << '\n';
        if (!out)
            return 1;
    }
    std::filesystem::rename(partial, record);
    return 0;
}
