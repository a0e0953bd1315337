// The report's file is written as the import file is: refused before the run
// when it cannot be written, replaced as a whole, or left as it was.
#include "OutputError.h"
#include "ReportFile.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    // A directory iterator gives its entries in no fixed order, so they are sorted to compare with
    // a fixed list.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(ReportFile, ThePageReplacesTheFileWithItsLinesEndingInCrLf)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("report.html").toStdString();
    std::ofstream(path) << "last week's";
    {
        // The block destroys the ReportFile before the checks read the path back; the new page has
        // to be in place by then, with no further call made. The text goes in with bare \n and is
        // expected out with \r\n.
        ReportFile file(path);
        file.write("<!DOCTYPE html>\n<p>one</p>\n<p>two</p>\n");
    }
    EXPECT_EQ(read(path), "<!DOCTYPE html>\r\n<p>one</p>\r\n<p>two</p>\r\n");
    // A leftover temporary file beside the report would show up here as a second name.
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"report.html"});
}

TEST(ReportFile, AFileThatCannotBeWrittenIsRefusedBeforeTheRun)
{
    QTemporaryDir folder;
    // One path lacks its parent folder, the other is itself a folder. Both must fail in the
    // constructor, before anything is written.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder.filePath("no such folder/report.html").toStdString(), "No such file or directory"},
        {folder.path().toStdString(), "Is a directory"},
    };
    for (const auto& c : cases) {
        try {
            ReportFile file(c.path);
            ADD_FAILURE() << c.path << " was taken";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), c.reason + ": " + c.path);
        }
    }
    // The refused attempts must leave nothing in the folder, not even a partial file.
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{});

    // Held by one run, the file is refused to another.
    const std::string path = folder.filePath("report.html").toStdString();
    // This object stays alive to the end of the test, so the second one meets a path still held.
    ReportFile first(path);
    EXPECT_THROW(ReportFile second(path), OutputError);
}

TEST(ReportFile, AFullDiskLeavesTheFileAsItWas)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string path = disk.path("report.html");
    std::ofstream(path) << "last week's";
    {
        ReportFile file(path);
        // The page has to be larger than the free space of the small disk, or the write would
        // succeed and the test prove nothing.
        const std::string page(256 * 1024, 'x');
        EXPECT_THROW(file.write(page), OutputError);
    }
    // The old text and the single name show that the failed write neither touched the file nor
    // left its partial copy behind.
    EXPECT_EQ(read(path), "last week's");
    EXPECT_EQ(namesIn(disk.folder()), std::vector<std::string>{"report.html"});
}

} // namespace
