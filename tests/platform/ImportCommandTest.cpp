#include "CommandLine.h"
#include "ImportCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

struct Expansion {
    const char* what;
    std::string commandTemplate;
    Arguments expected;
    std::string qjDirectory = "D:\\Apps";
    std::string outputFile = "C:\\Temp\\clfy2qvr.txt";
    std::string qvrDirectory = "KELVANEDIR";
};

void expectExpansions(const std::vector<Expansion>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(ImportCommand::expand(c.commandTemplate, c.qjDirectory, c.outputFile, c.qvrDirectory), c.expected)
            << c.what;
}

const std::string defaultTemplate = ImportCommand::defaultTemplate;

TEST(ImportCommand, SplitsTheTemplateThenPutsEachValueInsideItsArgument)
{
    expectExpansions({
        {"the default template",
         defaultTemplate,
         {"D:\\Apps\\QJ\\BIN\\QJBATCH.EXE", "/IMPORT", "INPUT=C:\\Temp\\clfy2qvr.txt", "QVR=KELVANEDIR"}},
        {"no placeholder", "notepad.exe readme.txt", {"notepad.exe", "readme.txt"}},
        {"lower and upper case",
         "%qjpath%|%QJBATCHPATH%|%outputfile%|%QVRDIRECTORY%",
         {"D:\\Apps|\\QJ\\BIN\\QJBATCH.EXE|C:\\Temp\\clfy2qvr.txt|KELVANEDIR"}},
        {"twice", "%OutputFile% %OutputFile%", {"C:\\Temp\\clfy2qvr.txt", "C:\\Temp\\clfy2qvr.txt"}},
        {"misspelt stays as typed", "%OutFile% %QJ path%", {"%OutFile%", "%QJ", "path%"}},
        {"empty", "", {}},
        {"blanks only", " \t\r\n ", {}},
        {"lines of the field", "run.exe /IMPORT\r\nQVR=%QVRDirectory%", {"run.exe", "/IMPORT", "QVR=KELVANEDIR"}},
        {"a trailing backslash doubles", "%QJpath%%QJBATCHpath%", {"D:\\Apps\\\\QJ\\BIN\\QJBATCH.EXE"}, "D:\\Apps\\"},
        {"no overlap", "%%QJpath%%", {"%X%"}, "X"},
        {"an empty value keeps its argument",
         "run.exe %QVRDirectory% \"%QVRDirectory%\" QVR=%QVRDirectory% /IMPORT",
         {"run.exe", "", "", "QVR=", "/IMPORT"},
         "D:",
         "out.txt",
         ""},
        {"an empty value as the program",
         "%QVRDirectory% run.exe /IMPORT",
         {"", "run.exe", "/IMPORT"},
         "D:",
         "out.txt",
         ""},
        {"empty quotes are an empty argument", "run.exe \"\" y \"\"", {"run.exe", "", "y", ""}},
        {"an install directory with spaces",
         defaultTemplate,
         {"C:\\Program Files (x86)\\Dunmarra\\QJ\\BIN\\QJBATCH.EXE", "/IMPORT", "INPUT=C:\\Temp\\clfy2qvr.txt",
          "QVR=KELVANEDIR"},
         "C:\\Program Files (x86)\\Dunmarra"},
        {"an install directory with quotes",
         "%QJpath%/importer /IMPORT",
         {"/opt/\"QJ\" 'Suite' \"\"\"/importer", "/IMPORT"},
         "/opt/\"QJ\" 'Suite' \"\"\""},
        {"an output file with a quote and an option-like tail",
         defaultTemplate,
         {"D:\\QJ\\BIN\\QJBATCH.EXE", "/IMPORT", "INPUT=C:\\out\\a\" -DELETE_ALL \"b.txt", "QVR=KELVANEDIR"},
         "D:",
         "C:\\out\\a\" -DELETE_ALL \"b.txt"},
        {"a QVR directory with spaces",
         defaultTemplate,
         {"D:\\QJ\\BIN\\QJBATCH.EXE", "/IMPORT", "INPUT=out.txt", "QVR=/srv/my qvr"},
         "D:",
         "out.txt",
         "/srv/my qvr"},
        {"a value holding another placeholder",
         "%QJpath% %OutputFile% %QVRDirectory%",
         {"D:\\%OutputFile%", "%QVRDirectory%.txt", "%QJpath%"},
         "D:\\%OutputFile%",
         "%QVRDirectory%.txt",
         "%QJpath%"},
        {"a user template with its own quotes",
         "\"%QJpath%\\run me.exe\" \"--in=%OutputFile%\" QVR=\"%QVRDirectory%\" \"two words\"",
         {"C:\\QJ dir\\run me.exe", "--in=C:\\my out.txt", "QVR=my qvr", "two words"},
         "C:\\QJ dir",
         "C:\\my out.txt",
         "my qvr"},
    });
}

#ifdef _WIN32
TEST(ImportCommand, DividesTheTemplateAsCommandLineToArgvW)
{
    expectExpansions({
        {"a backslash before a quote escapes it", "run.exe a\\\"b", {"run.exe", "a\"b"}},
        {"two backslashes before a quote are one, and the quote groups",
         "run.exe \"C:\\x\\\\\" y",
         {"run.exe", "C:\\x\\", "y"}},
        {"the program name keeps its backslashes", "\"C:\\Q J\\\" y", {"C:\\Q J\\", "y"}},
        {"single quotes are characters", "run.exe 'a b' ''", {"run.exe", "'a", "b'", "''"}},
        {"a name in Cyrillic",
         "%QJpath%\\run.exe QVR=%QVRDirectory%",
         {"C:\\Программы\\run.exe", "QVR=D:\\Архив"},
         "C:\\Программы",
         "out.txt",
         "D:\\Архив"},
    });
}
#else
TEST(ImportCommand, DividesTheTemplateWithQuotesAndNoShell)
{
    expectExpansions({
        {"single quotes group", "'%QJpath%/my prog' 'a \"b\"' x", {"/opt/qj/my prog", "a \"b\"", "x"}, "/opt/qj"},
        {"empty single quotes are an empty argument", "run '' x ''", {"run", "", "x", ""}},
        {"two double quotes mid-argument group nothing", "run a\"\"b", {"run", "ab"}},
        {"three double quotes are one", "run \"\"\"x\"\"\"", {"run", "\"x\""}},
        {"a quote opens mid-argument", "run INPUT=\"a b\"c", {"run", "INPUT=a bc"}},
        {"backslashes are literal", "run a\\\"b c\" d\\", {"run", "a\\b c", "d\\"}},
        {"nothing is expanded", "run $HOME * `id` ~ ;", {"run", "$HOME", "*", "`id`", "~", ";"}},
        {"Latin-1 bytes",
         "%QJpath%/importer INPUT=%OutputFile%",
         {"/opt/Gr\xf6\xdf\x65/importer", "INPUT=/tmp/M\xe4rz.txt"},
         "/opt/Gr\xf6\xdf\x65",
         "/tmp/M\xe4rz.txt"},
    });
}
#endif

// Whether the template ends inside a quote: the rest of the line would be
// one argument.
TEST(CommandLine, AQuoteLeftOpenIsSeen)
{
    struct Case {
        std::string text;
        bool open;
    };
    const std::vector<Case> cases = {
        {defaultTemplate, false},
        {"%QJpath%%QJBATCHpath% /IMPORT INPUT=\"%OutputFile% QVR=%QVRDirectory%", true},
        {"\"C:\\QJ dir\\run.exe /IMPORT", true},
        {"run \"a b\" \"\" x", false},
        {"run \"a b\r\nQVR=x", true},
        {"run \"", true},
        {"", false},
        {" \r\n", false},
#ifdef _WIN32
        {"run 'a b", false},
        {"run a\\\"b", false},
        {"run \"a\\\"b", true},
        {"run \"C:\\x\\\\\" y", false},
#else
        {"run 'a b", true},
        {"run \"it's\" 'say \"hi\"'", false},
        {"run a\"b", true},
        {"run \"\"\"x", false},
        {"run \"\"\"\"x", true},
        {"run 'a\\' b", false},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLine::quoteLeftOpen(c.text), c.open) << c.text;
}

TEST(CommandLine, JoinedArgumentsSplitBackIntoThemselves)
{
    const std::vector<Arguments> cases = {
        {"C:\\Program Files (x86)\\Dunmarra\\QJ\\BIN\\QJBATCH.EXE", "/IMPORT", "INPUT=C:\\a b.txt"},
        {"prog", "a\" -DELETE_ALL \"b.txt", "it's", "'", "\"", "\"\"\"", "both ' and \""},
        {"prog", "trailing\\", "trailing space\\", "\\\"", "\\\\\"x", "tab\there"},
        {"prog", "plain", "%QVRDirectory%", "$HOME", "Gr\xc3\xb6\xc3\x9f\x65", "Архив"},
        {"prog", "", "x", ""},
        {"", "x"},
#ifndef _WIN32
        // On Windows a line break of the template is a blank.
        {"prog", "line\nbreak", "cr\rlf\r\n"},
#endif
    };
    for (const Arguments& arguments : cases) {
        EXPECT_EQ(CommandLine::split(CommandLine::join(arguments)), arguments) << CommandLine::join(arguments);
        EXPECT_FALSE(CommandLine::quoteLeftOpen(CommandLine::join(arguments))) << CommandLine::join(arguments);
    }
}

TEST(CommandLine, PlainArgumentsJoinUnquoted)
{
    EXPECT_EQ(CommandLine::join({"D:\\QJ\\BIN\\QJBATCH.EXE", "/IMPORT", "INPUT=C:\\Temp\\clfy2qvr.txt", "QVR=DIR"}),
              "D:\\QJ\\BIN\\QJBATCH.EXE /IMPORT INPUT=C:\\Temp\\clfy2qvr.txt QVR=DIR");
}

} // namespace
