#include "ImportCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportCommand, ExpandsThePlaceholdersInOrder)
{
    struct Case {
        const char* what;
        std::string commandTemplate;
        std::string qjDirectory;
        std::string expected;
    };
    const Case cases[] = {
        {"the default template", ImportCommand::defaultTemplate, "D:\\Apps",
         "D:\\Apps\\QJ\\BIN\\QJBATCH.EXE /IMPORT INPUT=\"C:\\Temp\\clfy2qvr.txt\" QVR=KELVANEDIR"},
        {"no placeholder", "notepad.exe readme.txt", "D:\\Apps", "notepad.exe readme.txt"},
        {"lower and upper case", "%qjpath%|%QJBATCHPATH%|%outputfile%|%QVRDIRECTORY%",
         "D:", "D:|\\QJ\\BIN\\QJBATCH.EXE|C:\\Temp\\clfy2qvr.txt|KELVANEDIR"},
        {"twice", "%OutputFile% %OutputFile%", "D:", "C:\\Temp\\clfy2qvr.txt C:\\Temp\\clfy2qvr.txt"},
        {"misspelt stays as typed", "%OutFile% %QJ path%", "D:", "%OutFile% %QJ path%"},
        {"empty", "", "D:", ""},
        {"a directory holding a later placeholder", "%QJpath%", "D:\\%OutputFile%", "D:\\C:\\Temp\\clfy2qvr.txt"},
        {"a directory holding its own placeholder", "%QJpath%", "D:\\%QJpath%", "D:\\%QJpath%"},
        {"a trailing backslash doubles", "%QJpath%%QJBATCHpath%", "D:\\Apps\\", "D:\\Apps\\\\QJ\\BIN\\QJBATCH.EXE"},
        {"no overlap", "%%QJpath%%", "X", "%X%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportCommand::expand(c.commandTemplate, c.qjDirectory, "C:\\Temp\\clfy2qvr.txt", "KELVANEDIR"),
                  c.expected)
            << c.what;
}

} // namespace
