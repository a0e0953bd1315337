// relvanta-extract.exe started with CreateProcess, against databases reached
// through Windows' ODBC driver manager.
#include "ChildProcess.h"
#include "WineOdbc.h"

#include "OtherNames.h"
#include "OutputSlot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// UTF-8 text as UTF-16.
std::wstring wide(const std::string& text)
{
    // A path built from char8_t text is read as UTF-8, where one built from plain char would go
    // through the ANSI code page and spoil letters outside it.
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// A path or text as UTF-8.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path ownDirectory()
{
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    return std::filesystem::path(std::wstring(own, length)).parent_path();
}

// The status starts at a value that no test here expects, so a run whose process was never created
// fails the status check as well.
struct ProgramRun {
    DWORD status = 0xFFFFFFFF;
    std::string out, err; // the bytes the program wrote
};

// The program beside this suite, its arguments (UTF-16) quoted as the C
// runtime splits them, with these standard output and error (inheritable
// handles), in this process's console if it has one; its exit status.
DWORD runWithHandles(const std::wstring& arguments, HANDLE out, HANDLE err)
{
    const std::wstring program = (ownDirectory() / L"relvanta-extract.exe").wstring();
    const std::optional<DWORD> status = runChild(L"\"" + program + L"\" " + arguments, out, err);
    EXPECT_TRUE(status) << "relvanta-extract.exe did not start or end: " << GetLastError();
    return status.value_or(0xFFFFFFFF);
}

// The program with its standard output and error into files.
ProgramRun runCapturing(const std::wstring& arguments)
{
    const TemporaryFolder files;
    const std::wstring outName = wide(files.file("out.txt")), errName = wide(files.file("err.txt"));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const std::wstring& name) {
        return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    };
    const HANDLE out = create(outName), err = create(errName);
    ProgramRun run;
    run.status = runWithHandles(arguments, out, err);
    CloseHandle(out);
    CloseHandle(err);
    run.out = readBytes(files.file("out.txt"));
    run.err = readBytes(files.file("err.txt"));
    return run;
}

// The program's exit status.
DWORD runExtract(const std::wstring& arguments)
{
    return runCapturing(arguments).status;
}

// Chosen for narrow text, which is taken as UTF-8; wide literals go straight to the other
// overload. Both drop the captured output and keep the status.
DWORD runExtract(const std::string& arguments)
{
    return runExtract(wide(arguments));
}

// Adds the quotes and escapes nothing. The text must hold no quote and must not end in a
// backslash: the C runtime reads \" as a literal quote, so the argument would run on into the next
// one.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// One command line and what it must lead to. The name becomes part of the test's name, so it has
// to be unique and made of letters and digits. Where written is false the output file must not
// exist at all, not even empty.
struct CliCase {
    const char* name;
    const char* arguments; // after --dsn and --output
    DWORD status;
    bool written;
};

class WindowsCommandLine : public ::testing::TestWithParam<CliCase> { };

} // namespace

TEST_P(WindowsCommandLine, WritesTheWorkedExampleOrNothing)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    // A new folder for each case, so a file found there afterwards can only come from this run.
    const TemporaryFolder folder;
    const std::string output = folder.file("clfy2qvr.txt");
    const DWORD status =
        runExtract("--quiet --dsn " + db.dsn() + " --output " + quoted(output) + " " + GetParam().arguments);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::path(output)), GetParam().written);
    if (GetParam().written) {
        EXPECT_EQ(readBytes(output), fixtureBytes("worked-example.txt"));
    }
}

// The statuses tell the failures apart: 1 for an owner that is given but empty, 2 for an option
// the program does not know. The \"\" arrives as an argument of length zero; left out, --alias
// would be taken as the next word after --owner.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsCommandLine,
                         ::testing::Values(CliCase{"Saved", "--db-type \"MS SQL\" --owner sa --alias salesdb", 0, true},
                                           CliCase{"EmptyOwner", "--db-type \"MS SQL\" --owner \"\" --alias salesdb", 1,
                                                   false},
                                           CliCase{"UsageError", "--no-such-option", 2, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WindowsCommandLineVersion, PrintsTheVersion)
{
    // Neither a data source nor an output file is given, so status 0 also shows that the version
    // can be had without them.
    EXPECT_EQ(runExtract("--version"), 0u);
}

// "/?", as Windows programs are asked: the help, exit status 0.
TEST(WindowsCommandLineVersion, PrintsTheHelpForSlashQuestionMark)
{
    const ProgramRun help = runCapturing(L"/?");
    EXPECT_EQ(help.status, 0u);
    EXPECT_NE(help.out.find("--output <FILE>"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
}

// Arguments outside the ANSI code page (1252 here, as on a Western
// European Windows) reach the program whole: read as UTF-16, the QVR
// directory is the one in the import command it expands (its messages are
// UTF-8). QJ's directory, when the prefix has none, is one in Cyrillic too.
class WideArguments : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs. The key is opened if
    // it exists and created if not; writing below HKEY_LOCAL_MACHINE needs administrator rights.
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), 1252u) << "the suite runs with the code page of a Western European Windows";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dunmarra", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        // With no buffer given, the call just reports whether the value exists. One that is
        // already there is left alone, and TearDown then leaves it too.
        hadQJ_ = RegQueryValueExW(key, L"QJDirectory", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        if (!hadQJ_) {
            const std::wstring qj = L"C:\\QJ \u0413\u0440\u0443\u043f\u043f\u0430"; // "Группа"
            // The size counts bytes and includes the terminator: the 12 characters here give (12 +
            // 1) * 2 = 26.
            RegSetValueExW(key, L"QJDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(qj.c_str()),
                           static_cast<DWORD>((qj.size() + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(key);
    }
    void TearDown() override
    {
        // Removes the value alone. The key stays, even when SetUp created it.
        if (!hadQJ_)
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dunmarra", L"QJDirectory");
    }

private:
    // Starts as true so that TearDown deletes nothing when SetUp stops at an assertion before it
    // has looked for the value.
    bool hadQJ_ = true;
};

TEST_F(WideArguments, AQvrDirectoryInCyrillicReachesTheImportCommand)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder folder;
    const std::string output = folder.file("clfy2qvr.txt");
    const std::wstring qvr = L"D:\\\u0410\u0440\u0445\u0438\u0432"; // "Архив"
    // CreateProcessW expands no variables, so %QVRDirectory% reaches the program as written and is
    // replaced there. The importer named does not exist: the run ends with status 1, and its error
    // message quotes the expanded command, which is where the Cyrillic directory can be checked.
    // Code page 1252 has none of these letters, so a detour through it would show.
    const ProgramRun run = runCapturing(L"--quiet --dsn " + wide(db.dsn()) +
                                        L" --db-type \"MS SQL\" --owner sa --alias salesdb --output \"" + wide(output) +
                                        L"\" --import --command-line \"C:\\no-such-importer.exe %QVRDirectory%\"" +
                                        L" --qvr-directory " + qvr);
    EXPECT_EQ(run.status, 1u) << run.err; // the importer could not start
    EXPECT_NE(run.err.find("C:\\no-such-importer.exe D:\\\u0410\u0440\u0445\u0438\u0432"), std::string::npos)
        << run.err;
}

// QJ's install directory in the registry for the scope, then removed.
class QjRegistryValue {
public:
    explicit QjRegistryValue(const std::filesystem::path& directory)
    {
        const std::wstring value = directory.wstring();
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dunmarra", L"QJDirectory", REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Deletes the whole key with its values, unlike the fixture above, which takes back its one
    // value.
    ~QjRegistryValue() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dunmarra"); }
    // A copy would delete the key in its own destructor while the first object still relies on it.
    QjRegistryValue(const QjRegistryValue&) = delete;
    QjRegistryValue& operator=(const QjRegistryValue&) = delete;
};

// The default template with an install directory holding spaces, an output
// file with spaces and a QVR directory outside ASCII: the stand-in importer
// gets each whole, and the prefix "QJ.exe" of "QJ Suite" never runs.
TEST(WindowsCommandLineImport, TheImporterGetsTheValuesWhole)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    // The first directory can be written in code page 1252, the second cannot.
    for (const std::string qvr : {"C:\\Größe Ordner", "D:\\Архив"}) {
        const TemporaryFolder folder;
        const std::filesystem::path install = std::filesystem::path(folder.path()) / "QJ Suite";
        const std::filesystem::path bin = install / "QJ" / "BIN";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(ownDirectory() / RELVANTA_STANDIN_IMPORTER_NAME, bin / "QJBATCH.EXE");
        std::filesystem::copy_file(ownDirectory() / RELVANTA_STANDIN_IMPORTER_NAME,
                                   std::filesystem::path(folder.path()) / "QJ.exe");
        // Declared after the folder, so the registry entry is gone before the folder it points to.
        const QjRegistryValue registry(install);
        const std::string output = folder.file("out file.txt");

        const DWORD status =
            runExtract("--quiet --dsn " + db.dsn() + " --output " + quoted(output) +
                       " --db-type \"MS SQL\" --owner sa --alias salesdb --import --qvr-directory " + quoted(qvr));
        EXPECT_EQ(status, 0u) << qvr;
        // One argument to a line, starting with the program's own path. A value split at a space
        // would take up two lines and fail the comparison.
        EXPECT_EQ(readBytes((bin / "argv.txt").string()),
                  (bin / "QJBATCH.EXE").string() + "\n/IMPORT\nINPUT=" + output + "\nQVR=" + qvr + "\n");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "commandline.txt")) << qvr;
    }
}

// Three runs in a row into a folder, and onto a file, whose names have
// letters outside ASCII: each run saves, nothing stray is left.
TEST(WindowsCommandLineOutput, NamesWithUmlautsAreSavedRunAfterRun)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const struct {
        const wchar_t* folder;
        const wchar_t* file;
    } cases[] = {{L"Bericht-Gr\u00f6\u00dfe", L"out.txt"}, {L"plain", L"Bericht-M\u00e4rz.txt"}};
    for (const auto& c : cases) {
        const TemporaryFolder base;
        const std::filesystem::path folder = std::filesystem::path(wide(base.path())) / c.folder;
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::filesystem::path output = folder / c.file;
        // The first run creates the file, the second and third replace one that is already there.
        for (int run = 0; run < 3; ++run) {
            const DWORD status =
                runExtract(L"--quiet --dsn " + wide(db.dsn()) +
                           L" --db-type \"MS SQL\" --owner sa --alias salesdb --output \"" + output.wstring() + L"\"");
            EXPECT_EQ(status, 0u) << "run " << run;
            std::vector<std::wstring> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().wstring());
            // Compared with the full listing, so a temporary or lock file left behind fails the
            // test as surely as a missing output.
            EXPECT_EQ(names, std::vector<std::wstring>{c.file}) << "run " << run;
        }
        // Opened by its path object, which keeps the name in UTF-16, and in binary, so that the
        // \r\n line ends are compared as they are.
        std::ifstream in(output, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fixtureBytes("worked-example.txt"));
    }
}

namespace {

// The previous file, in a folder outside ASCII, is read beside the run, its
// removed statements read back, and closed before the new file takes its
// place.
TEST(WindowsCommandLineOutput, APreviousFileWithOtherStatementsIsComparedAndReplaced)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder base;
    const std::filesystem::path folder = std::filesystem::path(wide(base.path())) / L"Bericht-Gr\u00f6\u00dfe";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::filesystem::path output = folder / L"M\u00e4rz.txt";
    // The old file is the expected output plus one more statement, which makes the difference
    // exactly 0 added and 1 removed. The stream is a temporary object: it closes at the end of
    // this statement, before the program starts.
    std::ofstream(output, std::ios::binary) << fixtureBytes("worked-example.txt")
                                            << "CREATE REL gone2order\r\nCHI SALESDB.sa.table_gone\r\n"
                                               "PAR SALESDB.sa.table_order\r\n(objid = gone2order);\r\n\r\n";
    const ProgramRun run =
        runCapturing(L"--quiet --dsn " + wide(db.dsn()) +
                     L" --db-type \"MS SQL\" --owner sa --alias salesdb --output \"" + output.wstring() + L"\"");
    EXPECT_EQ(run.status, 0u) << run.err;
    // The list of changes is printed to standard output even though --quiet is given.
    EXPECT_NE(run.out.find("Changes since the previous file:\r\n"
                           "  relationship statements: 0 added, 1 removed\r\n"
                           "    removed  gone2order\r\n"),
              std::string::npos)
        << run.out;
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().wstring());
    EXPECT_EQ(names, std::vector<std::wstring>{L"M\u00e4rz.txt"});
    std::ifstream in(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fixtureBytes("worked-example.txt"));
}

} // namespace

namespace {

struct ConsoleRun {
    DWORD status = 0xFFFFFFFF;
    std::wstring shown; // what the console shows when the program has ended
};

// The program in a console of its own (relvanta_console_run, started without
// a window) whose output code page is `codePage`; its standard output and
// error are the console.
ConsoleRun runInConsole(UINT codePage, const std::wstring& arguments)
{
    const std::wstring runner = (ownDirectory() / RELVANTA_CONSOLE_RUN_NAME).wstring();
    const std::wstring program = (ownDirectory() / L"relvanta-extract.exe").wstring();
    const TemporaryFolder files;
    const std::wstring shownName = wide(files.file("shown.txt"));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE shown =
        CreateFileW(shownName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    const std::optional<DWORD> status =
        runChild(L"\"" + runner + L"\" " + std::to_wstring(codePage) + L" \"" + program + L"\" " + arguments, shown,
                 shown, CREATE_NO_WINDOW);
    EXPECT_TRUE(status) << "relvanta_console_run did not start or end: " << GetLastError();
    CloseHandle(shown);
    // UTF-16, as the console holds it.
    const std::string bytes = readBytes(files.file("shown.txt"));
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return {status.value_or(0xFFFFFFFF), text};
}

// A file in a folder whose names have letters outside the ANSI code page
// (1252), and its path as UTF-8 for the command line.
struct WideOutput {
    TemporaryFolder base;
    std::filesystem::path folder = std::filesystem::path(wide(base.path())) / L"Bericht-Gr\u00f6\u00dfe";
    std::filesystem::path file = folder / L"\u041e\u0442\u0447\u0451\u0442.txt"; // "Отчёт"
    WideOutput() { std::filesystem::create_directory(folder); }
};

std::wstring savedRun(const SqliteSource& db, const std::filesystem::path& output)
{
    return L"--dsn " + wide(db.dsn()) + L" --db-type \"MS SQL\" --owner sa --alias salesdb --output \"" +
           output.wstring() + L"\"";
}

// What a saved run of the worked example says after the file's name.
constexpr wchar_t savedCounts[] = L" (6 relationship statements, 4 primary-key statements)";
constexpr wchar_t findingLine[] = L"1 finding in the dictionary: relvanta-extract --check lists them";

} // namespace

// In a console, whatever its output code page, what relvanta-extract says of
// a path outside it reads as typed, as does a usage error's option: written
// as UTF-16, not as UTF-8 bytes that the code page shows as "GrÃ¶ÃŸe". Its
// standard output and error are the console, and the progress line is
// drawn there and erased.
TEST(WindowsCommandLineConsole, APathOutsideTheCodePageReadsAsTyped)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    for (const UINT codePage : {437u, 1252u, 65001u}) {
        SCOPED_TRACE(codePage);
        const WideOutput output;
        const ConsoleRun saved = runInConsole(codePage, savedRun(db, output.file));
        EXPECT_EQ(saved.status, 0u);
        EXPECT_EQ(saved.shown, L"Saved to: " + output.file.wstring() + savedCounts + L"\n" + findingLine + L"\n");

        const ConsoleRun refused = runInConsole(codePage, L"--gr\u00f6\u00dfe-\u043e\u0442\u0447\u0451\u0442");
        EXPECT_EQ(refused.status, 2u);
        EXPECT_EQ(refused.shown, L"relvanta-extract: Unknown option 'gr\u00f6\u00dfe-\u043e\u0442\u0447\u0451\u0442'.\n"
                                 L"Try 'relvanta-extract --help' for more information.\n");
    }
}

// To a file or a pipe the same lines are the UTF-8 bytes written.
TEST(WindowsCommandLineConsole, AFileOrAPipeGetsUtf8)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const auto expected = [](const WideOutput& output) {
        return "Saved to: " + utf8(output.file) + utf8(savedCounts) + "\r\n" + utf8(findingLine) + "\r\n";
    };
    {
        const WideOutput output;
        const ProgramRun run = runCapturing(savedRun(db, output.file));
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(run.out + run.err, expected(output));
    }
    const WideOutput output;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    EXPECT_EQ(runWithHandles(savedRun(db, output.file), writeEnd, writeEnd), 0u);
    CloseHandle(writeEnd);
    std::string piped;
    char block[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, block, sizeof block, &read, nullptr) && read > 0)
        piped.append(block, read);
    CloseHandle(readEnd);
    EXPECT_EQ(piped, expected(output));
}

namespace {

std::string withDatabase(const SqliteSource& db, const std::string& output)
{
    return "--dsn " + db.dsn() + " --db-type \"MS SQL\" --owner sa --alias salesdb --output " + quoted(output);
}

} // namespace

// Whatever name the report is given, it is never the import file: another
// name of the output is a usage error, the file there or not.
TEST(WindowsCommandLineOutput, AReportUnderAnotherNameOfTheOutputIsAUsageError)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    for (const bool exists : {true, false}) {
        const TemporaryFolder folder;
        const std::string output = folder.file("clfy2qvr-output.txt");
        writeBytes(output, "the old file\r\n");
        std::vector<OtherName> reports = otherNamesOf(folder.path(), "clfy2qvr-output.txt");
        if (exists) {
            ASSERT_TRUE(CreateHardLinkW(wide(folder.file("hard.txt")).c_str(), wide(output).c_str(), nullptr));
            reports.push_back({"a hard link", folder.file("hard.txt")});
        } else {
            std::filesystem::remove(output);
            std::erase_if(reports, [](const OtherName& name) { return name.what == "the short name"; });
        }
        for (const OtherName& report : reports) {
            SCOPED_TRACE(report.what + (exists ? "" : ", absent"));
            const ProgramRun run = runCapturing(wide(withDatabase(db, output) + " --report " + quoted(report.path)));
            EXPECT_EQ(run.status, 2u) << run.err;
            EXPECT_NE(run.err.find("--report and --output name the same file: " + report.path + "\r\n"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(std::filesystem::exists(output), exists);
            if (exists) {
                EXPECT_EQ(readBytes(output), "the old file\r\n");
            }
        }
        // Another file is another file.
        const std::string report = folder.file("clfy2qvr-output.html");
        const ProgramRun run = runCapturing(wide(withDatabase(db, output) + " --report " + quoted(report)));
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_EQ(readBytes(output), fixtureBytes("worked-example.txt"));
        EXPECT_EQ(readBytes(report).rfind("<!DOCTYPE html>", 0), 0u);
    }
}

// While a run holds the file, a run under any other of its names meets the
// same lock and leaves the file as it is.
TEST(WindowsCommandLineOutput, WhileARunHoldsTheFileARunUnderAnotherOfItsNamesIsRefused)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder folder;
    const std::string output = folder.file("clfy2qvr-output.txt");
    writeBytes(output, "the old file\r\n");
    OutputSlot slot;
    const OutputSlot::Reservation holding(slot, output);
    for (const OtherName& other : otherNamesOf(folder.path(), "clfy2qvr-output.txt")) {
        SCOPED_TRACE(other.what);
        const ProgramRun run = runCapturing(wide(withDatabase(db, other.path)));
        EXPECT_EQ(run.status, 1u) << run.err;
        EXPECT_NE(run.err.find("Another extraction is writing this file: " + other.path + "\r\n"), std::string::npos)
            << run.err;
        EXPECT_EQ(readBytes(output), "the old file\r\n");
    }
}
