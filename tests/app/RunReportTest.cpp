// The report of a saved run in the window: offered on the "Finished:" box
// with the findings and changes behind "Show Details...", and written only
// when "Show Report" is pressed, into a folder of its own in the user's
// temporary folder, then opened with xdg-open, the question left open.
#include "RunWindowTest.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Every file below `folder`, as paths relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// Everything in `folder`, folders too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A home and a temporary folder of the test's own, so that the user's data
// folder and temporary folder hold only what the window leaves there. The
// temporary folder is the user's only while the window runs: the test's own
// fixtures keep theirs.
class OwnFolders {
public:
    OwnFolders()
    {
        EXPECT_TRUE(QDir().mkpath(home()));
        EXPECT_TRUE(QDir().mkpath(temporary()));
    }
    QString home() const { return folders_.filePath(QStringLiteral("home")); }
    QString temporary() const { return folders_.filePath(QStringLiteral("tmp")); }
    // Where the window would leave files for the user: its data folder.
    static QString data() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
    // The user's temporary folder, while it lives.
    EnvironmentVariable userTemporary() const { return {"TMPDIR", QFile::encodeName(temporary())}; }

private:
    QTemporaryDir folders_;
    EnvironmentVariable home_{"HOME", QFile::encodeName(home())};
};

// The folder an earlier version wrote every saved run's report into.
QString earlierReports()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/reports");
}

// A limit on the size of the files this process writes, past which a write
// fails (EFBIG) rather than raising SIGXFSZ, as in the window.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : ignored_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, ignored_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*ignored_)(int);
    rlimit previous_{};
};

MessageBoxRequest noBrowser(const QString& page)
{
    return okBox(QStringLiteral("No browser could open the report.\r\nIt is saved to ") + page,
                 QStringLiteral("Report:"), MessageBoxIcon::Information);
}

MessageBoxRequest notWritten(const QString& reason, const QString& temporary)
{
    return okBox(QStringLiteral("The report could not be written:\r\n\r\n") + reason + QStringLiteral("\r\n\r\n") +
                     temporary,
                 QStringLiteral("Report:"), MessageBoxIcon::Critical);
}

class RunReportTest : public RunWindowTest {
protected:
    // The boxes of a saved run of the worked example whose "Finished:" box
    // is answered No after `press` (given the press of "Show Report") has
    // run; `reportBoxes` boxes that the presses show are answered OK.
    void runAndPress(const std::function<void(const std::function<void()>& press)>& press, int reportBoxes)
    {
        for (int i = 0; i < reportBoxes; ++i) {
            boxes.answer(MessageBoxAnswer::Ok);
        }
        answerNoToTheQuestion();
        boxes.whileShown([&](const MessageBoxRequest& box) {
            if (box.title == QStringLiteral("Finished:")) {
                ASSERT_TRUE(box.report) << "no Show Report";
                press([&] { box.report(nullptr); });
            }
        });
        openActiveWindow();
        verified(db, path(QStringLiteral("out.txt")));
        {
            const EnvironmentVariable temporary = folders.userTemporary();
            extract();
        }
        boxes.whileShown({});
    }

    // The single page in the temporary folder.
    QString page() const
    {
        const QStringList files = filesBelow(folders.temporary());
        EXPECT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        return files.isEmpty() ? QString() : QDir(folders.temporary()).filePath(files[0]);
    }

    OwnFolders folders;
    TestDatabase db{Server::Sqlite, workedExampleRows()};
};

TEST_F(RunReportTest, ShowReportWritesThePageOnceAndOpensItWithTheQuestionLeftOpen)
{
    const QString output = path(QStringLiteral("out.txt"));
    // Last week's file had one relation more.
    ASSERT_TRUE(writeBytes(output, "CREATE REL gone2away\r\nCHI SALESDB.sa.table_order\r\nPAR SALESDB.sa.table_tag\r\n"
                                   "(objid = gone2away);\r\n\r\n" +
                                       fixtureBytes("worked-example.txt")));
    const StandInOpener opener;
    openActiveWindow(true);
    verified(db, output);

    QString details;
    bool detailsShown = false;
    QStringList beforeShowReport = {QStringLiteral("none")};
    bool openAfterReport = false;
    std::unique_ptr<ModalBoxHandler> fileSaved;
    ModalBoxHandler finished([&](QMessageBox& box) {
        details = box.detailedText();
        for (QAbstractButton* button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::ActionRole && button->text().startsWith("Show Details")) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        const auto* shownDetails = box.findChild<QTextEdit*>();
        detailsShown = shownDetails && shownDetails->isVisible() && shownDetails->toPlainText() == details;
        auto* showReport = box.findChild<QPushButton*>(QStringLiteral("showReport"));
        ASSERT_NE(showReport, nullptr);
        EXPECT_EQ(showReport->text(), QStringLiteral("Show Report"));
        beforeShowReport = entriesOf(folders.temporary());
        // Twice: the second opens the page the first wrote.
        QTest::mouseClick(showReport, Qt::LeftButton);
        QTest::mouseClick(showReport, Qt::LeftButton);
        QCoreApplication::processEvents();
        openAfterReport = box.isVisible() && QApplication::activeModalWidget() == &box;
        fileSaved = std::make_unique<ModalBoxHandler>(
            [](QMessageBox& saved) { QTest::mouseClick(saved.button(QMessageBox::Ok), Qt::LeftButton); });
        QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
    });
    {
        const EnvironmentVariable temporary = folders.userTemporary();
        extract();
    }

    ASSERT_TRUE(finished.fired()) << "no Finished box";
    EXPECT_EQ(finished.shown().title, QStringLiteral("Finished:"));
    EXPECT_EQ(finished.shown().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(finished.shown().defaultButton, QMessageBox::Yes);
    EXPECT_EQ(finished.shown().prompt, closingQuestion().prompt);
    EXPECT_TRUE(detailsShown);
    EXPECT_TRUE(openAfterReport) << "Show Report closed the question";
    ASSERT_TRUE(fileSaved && fileSaved->fired()) << "No was not the answer";
    EXPECT_EQ(fileSaved->shown().title, QStringLiteral("File Saved:"));

    EXPECT_EQ(details, QStringLiteral("Findings in the dictionary: 1\n"
                                      "  Many-to-many pairs whose link table is in neither form in the table list: 1\n"
                                      "    order2tag / tag2order: neither mtm_order7_tag3 nor mtm_tag3_order7\n"
                                      "Changes since the previous file:\n"
                                      "  relationship statements: 0 added, 1 removed\n"
                                      "    removed  gone2away\n"
                                      "  primary-key statements: 0 added, 0 removed\n"));
    EXPECT_EQ(beforeShowReport, QStringList()) << "a page written before Show Report";
    const QString shown = page();
    EXPECT_EQ(opener.opened(), QStringList({shown, shown}));
    // In a folder of its own that only its user may enter.
    EXPECT_TRUE(QFileInfo(shown).absolutePath().startsWith(folders.temporary() + QStringLiteral("/relvanta-report-")));
    struct stat mode { };
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(shown).absolutePath()).constData(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 07777, 0700u);
    const QByteArray report = fileBytes(shown);
    EXPECT_TRUE(report.startsWith("<!DOCTYPE html>\r\n"));
    EXPECT_TRUE(report.contains(R"("relationshipsRemoved":["gone2away"])"));
    EXPECT_EQ(filesBelow(OwnFolders::data()), QStringList()) << "files in the user's data folder";
}

struct OpenerCase {
    const char* name;
    std::optional<int> xdgOpenExit; // none: no xdg-open and no browser
};

class NoBrowserTest : public RunReportTest, public ::testing::WithParamInterface<OpenerCase> { };

TEST_P(NoBrowserTest, SaysWhereThePageIs)
{
    const StandInOpener opener(GetParam().xdgOpenExit);
    runAndPress([](const auto& press) { press(); }, 1);

    const QString shown = page();
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0], closingQuestion());
    EXPECT_EQ(boxes.shown()[1], noBrowser(shown));
    EXPECT_EQ(boxes.shown()[2], fileSaved(path(QStringLiteral("out.txt"))));
    EXPECT_EQ(opener.opened(), GetParam().xdgOpenExit ? QStringList{shown} : QStringList());
    EXPECT_TRUE(fileBytes(shown).startsWith("<!DOCTYPE html>\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Openers, NoBrowserTest,
                         ::testing::Values(OpenerCase{"XdgOpenFindsNone", 3}, // "a required tool could not be found"
                                           OpenerCase{"NeitherXdgOpenNorABrowser", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// While xdg-open is waited for the window answers, and closing it ends the
// wait and the program: nothing more is asked.
TEST_F(RunReportTest, ClosingTheWindowWhileTheBrowserIsWaitedForEndsTheProgram)
{
    const StandInOpener opener(0, 60);
    openActiveWindow();
    verified(db, path(QStringLiteral("out.txt")));
    boxes.answer(MessageBoxAnswer::No);
    boxes.whileShown([](const MessageBoxRequest& box) {
        if (box.report) {
            box.report(nullptr);
        }
    });
    DuringPump pump([&] {
        if (opener.opened().isEmpty()) {
            return false;
        }
        window->close();
        return true;
    });
    LoopEnd end{};
    {
        const EnvironmentVariable temporary = folders.userTemporary();
        end = pressInLoop([this] { extract(); });
    }
    EXPECT_TRUE(end.beforeFailsafe) << "the event loop did not end with the close";
    boxes.whileShown({});

    EXPECT_TRUE(pump.done()) << "the window did not answer while xdg-open was waited for";
    EXPECT_TRUE(end.lastWindowClosed);
    EXPECT_EQ(boxes.shown(), std::vector<MessageBoxRequest>{closingQuestion()}) << "closing asks nothing";
    EXPECT_EQ(opener.opened(), QStringList{page()});
}

TEST_F(RunReportTest, AReportThatCannotBeWrittenIsSaidAndLeavesNothing)
{
    const StandInOpener opener;
    const QString nowhere = folders.temporary() + QStringLiteral("/none");
    struct Case {
        const char* name;
        std::function<void(const std::function<void()>&)> press;
        QString reason;
        QString temporary; // as the box names it
    } cases[] = {
        {"a page past the file-size limit",
         [](const auto& press) {
             const FileSizeLimit limit(64 * 1024);
             press();
         },
         QStringLiteral("File too large"), folders.temporary()},
        {"TMPDIR names no folder",
         [&](const auto& press) {
             const EnvironmentVariable temporary("TMPDIR", QFile::encodeName(nowhere));
             press();
         },
         QStringLiteral("The temporary folder does not exist."), nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes = ScriptedBoxes();
        runAndPress(c.press, 1);
        ASSERT_EQ(boxes.shown().size(), 3u);
        EXPECT_EQ(boxes.shown()[0], closingQuestion());
        EXPECT_EQ(boxes.shown()[1], notWritten(c.reason, c.temporary));
        EXPECT_EQ(boxes.shown()[2], fileSaved(path(QStringLiteral("out.txt"))));
        EXPECT_EQ(entriesOf(folders.temporary()), QStringList()) << "something left in the temporary folder";
        EXPECT_EQ(opener.opened(), QStringList());
        closeWindow();
    }
}

TEST_F(RunReportTest, TheReportsAnEarlierVersionLeftAreRemovedAndNoneWritten)
{
    // The names an earlier version gave the reports of its runs.
    const QStringList ours = {QStringLiteral("report-20200101-000000-000.html"),
                              QStringLiteral("report-20200101-000000-000-2.html"),
                              QStringLiteral("report-20251231-235959-999.html")};
    struct Case {
        const char* name;
        QStringList others; // in the same folder, which stay
    } cases[] = {
        {"only the earlier reports", {}},
        {"with files of the user's beside them",
         {QStringLiteral("notes.txt"), QStringLiteral("report-mine.html"),
          QStringLiteral("report-20200101-000000-000.htm"),
          QStringLiteral("subfolder/report-20200101-000000-001.html")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes = ScriptedBoxes();
        ASSERT_TRUE(QDir().mkpath(earlierReports() + QStringLiteral("/subfolder")));
        for (const QString& name : ours + c.others) {
            ASSERT_TRUE(writeBytes(earlierReports() + u'/' + name, "old"));
        }
        if (c.others.isEmpty()) {
            QDir(earlierReports()).rmdir(QStringLiteral("subfolder"));
        }
        openActiveWindow();
        verified(db, path(QStringLiteral("out.txt")));
        answerNoToTheQuestion();
        {
            const EnvironmentVariable temporary = folders.userTemporary();
            extract();
        }
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[1], fileSaved(path(QStringLiteral("out.txt"))));

        QStringList left = c.others;
        left.sort();
        EXPECT_EQ(
            filesBelow(OwnFolders::data()).replaceInStrings(QRegularExpression(QStringLiteral("^.*/reports/")), {}),
            left);
        if (c.others.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(earlierReports()).absolutePath())) << "the data folder is left";
        }
        EXPECT_EQ(entriesOf(folders.temporary()), QStringList()) << "a page no one asked for";
        closeWindow();
    }
}

} // namespace
