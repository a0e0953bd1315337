// relvanta-extract --report: the run's page beside a saved run or a check,
// held from before the run so that one that cannot be written changes
// nothing, and a failure at its writing said and counted as one.
#include "CliHarness.h"
#include "DictionarySql.h"
#include "SmallDisk.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

DictionaryRows twoTables()
{
    return {{{"1", "case"}, {"2", "site"}}, {{"1", "case2site", "3", "site"}}, {"table_case", "table_site"}};
}

QStringList withReport(QStringList arguments, const std::string& report)
{
    arguments << "--report" << QString::fromStdString(report);
    return arguments;
}

// The page's data without its line breaks (a statement a line).
std::string dataOf(const std::string& page)
{
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const auto start = page.find(open) + open.size();
    std::string data = page.substr(start, page.find("</script>", start) - start);
    std::erase(data, '\r');
    std::erase(data, '\n');
    return data;
}

// Its tables, relations and primary keys.
std::string statementsOf(const std::string& page)
{
    const std::string data = dataOf(page);
    const auto start = data.find("\"tables\":[");
    return data.substr(start, data.find(",\"findings\":") - start);
}

const std::string savedLine(const std::string& output)
{
    return "Saved to: " + output + " (1 relationship statement, 2 primary-key statements)\n";
}

TEST(Report, BesideASavedRunAndACheck)
{
    SqliteDatabase db(dictionarySql(twoTables()));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string report = folder.path("report.html");

    const CliResult saved = runExtract(withReport(sqliteArguments(db.dsn(), output), report));
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(saved.out, savedLine(output) + "Report: " + report + "\n");
    EXPECT_EQ(saved.err, "");
    const std::string page = readFile(report);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\r\n"));
    const std::string data = dataOf(page);
    EXPECT_NE(data.find(R"("joins":[[0,1,0,"case2site"]])"), std::string::npos);
    EXPECT_NE(data.find(R"("importFile":")" + output + R"(","written":true)"), std::string::npos);
    EXPECT_NE(data.find(R"("changes":{"note":""})"), std::string::npos) << "no previous file";

    // A check writes no import file but the report, with the changes
    // against the file there.
    const std::string checked = folder.path("checked.html");
    const std::string file = readFile(output);
    const CliResult check = runExtract(withReport(sqliteArguments(db.dsn(), output), checked) << "--check");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_TRUE(check.out.ends_with("Report: " + checked + "\n")) << check.out;
    EXPECT_EQ(readFile(output), file);
    const std::string checkPage = readFile(checked);
    const std::string checkData = dataOf(checkPage);
    EXPECT_NE(checkData.find(R"("written":false)"), std::string::npos);
    EXPECT_NE(checkData.find(R"("changes":{"relationshipsAdded":[],"relationshipsRemoved":[],)"), std::string::npos);
    EXPECT_EQ(statementsOf(checkPage), statementsOf(page));
}

TEST(Report, OneThatCannotBeWrittenStopsTheRunBeforeAnythingChanges)
{
    SqliteDatabase db(dictionarySql(twoTables()));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, "last week's\r\n");
    const struct {
        std::string report;
        int exitCode;
        std::string err;
    } cases[] = {
        {folder.path("missing/report.html"), 1,
         "The report could not be written:\n\nNo such file or directory: " + folder.path("missing/report.html") + "\n"},
        {folder.path(""), 1, "The report could not be written:\n\nIs a directory: " + folder.path("") + "\n"},
        {output, 2, "--report and --output name the same file: " + output + "\n"},
        {folder.path("./out.txt"), 2, "--report and --output name the same file: " + folder.path("./out.txt") + "\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = runExtract(withReport(sqliteArguments(db.dsn(), output), c.report));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.report;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFile(output), "last week's\r\n");
        EXPECT_FALSE(fs::exists(folder.path("missing")));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path("")))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
    }
}

TEST(Report, AFullDiskUnderTheReportIsAFailureWithTheImportFileSaved)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    SqliteDatabase db(dictionarySql(twoTables()));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string report = disk.path("report.html");
    writeFile(report, "last week's");
    // With --import: the run has failed, so no import starts.
    const QjInstallation qj(folder);
    const CliResult result = runExtract(withReport(sqliteArguments(db.dsn(), output), report)
                                            << "--import"
                                            << "--command-line"
                                            << "\"%QJpath%/importer\" \"%OutputFile%\" --exit 0",
                                        {}, qj.environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(qj.recorded(), std::nullopt);
    EXPECT_EQ(result.out, savedLine(output));
    EXPECT_EQ(result.err, "The report could not be written:\n\nNo space left on device\n\n" + report + "\n");
    EXPECT_TRUE(readFile(output).starts_with("CREATE REL case2site\r\n"));
    EXPECT_EQ(readFile(report), "last week's");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk.folder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"report.html"});
    // The stand-in importer would have recorded a start.
    ASSERT_TRUE(fs::exists(qj.program));
}

} // namespace
