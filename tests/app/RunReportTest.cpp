// The report of a saved run in the window: written into the user's data
// folder (the newest ten kept), offered on the "Finished:" box with the
// findings and changes behind "Show Details..." and the page behind "Show
// Report", which leaves the question open.
#include "RunReports.h"
#include "RunWindowTest.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// The pages QDesktopServices::openUrl was asked to open.
class OpenedPages : public QObject {
    Q_OBJECT
public:
    // Takes over file URLs, so that a report is recorded here instead of opening in the user's
    // browser. Qt calls the slot by its name "open", which is why the class needs Q_OBJECT and the
    // moc include at the end.
    OpenedPages() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Without this QDesktopServices would keep pointing at a destroyed object.
    ~OpenedPages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> pages;

public slots:
    void open(const QUrl& page) { pages << page; }
};

// A home of the test's own, so that its data folder holds only its reports.
class OwnHome {
public:
    // The old HOME is read in the initialiser list, before the body replaces it.
    OwnHome() : previous_(qgetenv("HOME")) { qputenv("HOME", home_.path().toLocal8Bit()); }
    // The body runs before the members are destroyed, so HOME no longer names the temporary folder
    // when that is deleted.
    ~OwnHome() { qputenv("HOME", previous_); }

private:
    QTemporaryDir home_;
    QByteArray previous_;
};

class RunReportTest : public RunWindowTest {
protected:
    // Being a member of the derived fixture, it is made after everything in RunWindowTest and goes
    // before it.
    OwnHome home;
};

TEST_F(RunReportTest, TheFinishedBoxShowsDetailsAndTheReportAndStaysOpen)
{
    // The worked example yields the file that the fixture holds, so the extra gone2away block
    // written below is the one difference the run can report.
    TestDatabase db(Server::Sqlite, workedExampleRows());
    const QString output = path(QStringLiteral("out.txt"));
    // Last week's file had one relation more.
    ASSERT_TRUE(writeBytes(output, "CREATE REL gone2away\r\nCHI SALESDB.sa.table_order\r\nPAR SALESDB.sa.table_tag\r\n"
                                   "(objid = gone2away);\r\n\r\n" +
                                       fixtureBytes("worked-example.txt")));
    OpenedPages opened;
    openActiveWindow(true);
    verified(db, output);

    QString details;
    bool detailsShown = false;
    bool openAfterReport = false;
    std::unique_ptr<ModalBoxHandler> fileSaved;
    // Works on the real box while it is open: expands the details, opens the report, checks that
    // the question still stands, then answers No. What it sees is kept in the locals above for the
    // checks after the run.
    ModalBoxHandler finished([&](QMessageBox& box) {
        details = box.detailedText();
        for (QAbstractButton* button : box.buttons()) {
            // The role alone may not single out the details button, so its text is compared as
            // well.
            if (box.buttonRole(button) == QMessageBox::ActionRole && button->text().startsWith("Show Details")) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        const auto* shownDetails = box.findChild<QTextEdit*>();
        detailsShown = shownDetails && shownDetails->isVisible() && shownDetails->toPlainText() == details;
        auto* showReport = box.findChild<QPushButton*>(QStringLiteral("showReport"));
        ASSERT_NE(showReport, nullptr);
        EXPECT_EQ(showReport->text(), QStringLiteral("Show Report"));
        QTest::mouseClick(showReport, Qt::LeftButton);
        // Lets a close that the click might have queued take effect before the box is looked at.
        QCoreApplication::processEvents();
        openAfterReport = box.isVisible() && QApplication::activeModalWidget() == &box;
        // The answer No leads to a second box, so its handler must exist before that click. It
        // lives in the outer pointer because it has to outlast this lambda.
        fileSaved = std::make_unique<ModalBoxHandler>(
            [](QMessageBox& saved) { QTest::mouseClick(saved.button(QMessageBox::Ok), Qt::LeftButton); });
        QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
    });
    extract();

    ASSERT_TRUE(finished.fired()) << "no Finished box";
    EXPECT_EQ(finished.shown().title, QStringLiteral("Finished:"));
    EXPECT_EQ(finished.shown().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(finished.shown().defaultButton, QMessageBox::Yes);
    EXPECT_EQ(finished.shown().prompt, closingQuestion().prompt);
    EXPECT_TRUE(detailsShown);
    EXPECT_TRUE(openAfterReport) << "Show Report closed the question";
    // The second box proves which answer got through: it comes after No.
    ASSERT_TRUE(fileSaved && fileSaved->fired()) << "No was not the answer";
    EXPECT_EQ(fileSaved->shown().title, QStringLiteral("File Saved:"));

    EXPECT_EQ(details, QStringLiteral("Findings in the dictionary: 1\n"
                                      "  Many-to-many pairs whose link table is in neither form in the table list: 1\n"
                                      "    order2tag / tag2order: neither mtm_order7_tag3 nor mtm_tag3_order7\n"
                                      "Changes since the previous file:\n"
                                      "  relationship statements: 0 added, 1 removed\n"
                                      "    removed  gone2away\n"
                                      "  primary-key statements: 0 added, 0 removed\n"));
    // Fatal, as the next line takes the first page; exactly one click must have opened exactly one
    // page.
    ASSERT_EQ(opened.pages.size(), 1);
    const QString page = opened.pages[0].toLocalFile();
    EXPECT_EQ(QFileInfo(page).absolutePath(), RunReports::folder());
    const QByteArray report = fileBytes(page);
    EXPECT_TRUE(report.startsWith("<!DOCTYPE html>\r\n"));
    EXPECT_TRUE(report.contains(R"("relationshipsRemoved":["gone2away"])"));
}

TEST_F(RunReportTest, TheNewestTenReportsAreKept)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    QDir().mkpath(RunReports::folder());
    QStringList older;
    // Fills the folder to its limit. The number is padded to two digits, so the names run from
    // 000000 up to 000009 with ten kept, and sorting by name puts the oldest first.
    for (int i = 0; i < RunReports::kept; ++i) {
        older << QStringLiteral("report-20200101-0000%1-000.html").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(writeBytes(RunReports::folder() + u'/' + older.back(), "old"));
    }
    // A file that is not a report must neither count towards the limit nor be deleted.
    ASSERT_TRUE(writeBytes(RunReports::folder() + QStringLiteral("/notes.txt"), "mine"));
    openActiveWindow();
    verified(db, path(QStringLiteral("out.txt")));
    answerNoToTheQuestion();
    extract();
    ASSERT_EQ(boxes.shown().size(), 2u);
    const QUrl report = boxes.shown()[0].report;
    ASSERT_TRUE(report.isLocalFile());

    // The new report makes one too many, so the oldest, older[0], has to go: the rest stay, with
    // the new report and the notes. The list is sorted to match the order of entryList.
    QStringList kept = older.mid(1);
    kept << report.fileName() << QStringLiteral("notes.txt");
    kept.sort();
    EXPECT_EQ(QDir(RunReports::folder()).entryList(QDir::Files, QDir::Name), kept);
}

TEST_F(RunReportTest, AReportThatCannotBeWrittenIsSaidInTheDetails)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    // A file where the reports' folder would be.
    QDir().mkpath(QFileInfo(RunReports::folder()).absolutePath());
    // A plain file with the folder's own path makes creating the folder fail.
    ASSERT_TRUE(writeBytes(RunReports::folder(), "in the way"));
    openActiveWindow();
    verified(db, path(QStringLiteral("out.txt")));
    answerNoToTheQuestion();
    extract();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0], closingQuestion());
    EXPECT_FALSE(boxes.shown()[0].report.isValid()) << "no Show Report without a report";
    // Only the end is compared, because the run's findings come before this sentence.
    EXPECT_TRUE(boxes.shown()[0].details.endsWith(QStringLiteral("The report could not be written: "
                                                                 "The folder cannot be made: ") +
                                                  QDir::toNativeSeparators(RunReports::folder()) + u'\n'))
        << boxes.shown()[0].details.toStdString();
    // The failed report does not cost the user the import file, which is still saved.
    EXPECT_EQ(boxes.shown()[1], fileSaved(path(QStringLiteral("out.txt"))));
}

} // namespace

#include "RunReportTest.moc"
