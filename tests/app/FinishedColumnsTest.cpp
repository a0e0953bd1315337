// The listed tables' columns on the "Finished:" box: read only when "Show
// Details..." or "Show Report" asks for them, once for the box, on the
// engine's connection, and checked against the run's joins; the file stays
// as the run saved it. Preloaded with the driver wrapper, which logs the
// catalogue calls and holds one when told.
#include "CData.h"
#include "Module1.h"
#include "RunWindowTest.h"
#include "SqliteDatabase.h"

#include <QApplication>
#include <QDirIterator>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The worked example, with table_parcel lacking the column its two joins name.
DictionaryRows withoutAJoinColumn()
{
    DictionaryRows rows = workedExampleRows();
    rows.columns = {{"table_parcel", {"objid INTEGER"}}};
    return rows;
}

const QString mtmFinding =
    QStringLiteral("  Many-to-many pairs whose link table is in neither form in the table list: 1\n"
                   "    order2tag / tag2order: neither mtm_order7_tag3 nor mtm_tag3_order7\n");

const QString missingJoinColumns = QStringLiteral("Findings in the dictionary: 3\n") + mtmFinding +
                                   QStringLiteral("  Joins whose child column is not a column of the child table: 2\n"
                                                  "    order2parcel: table_parcel has no column parcel2order\n"
                                                  "    parcel2order: table_parcel has no column parcel2order\n");

// The catalogue calls the wrapper has logged.
int columnsCalls(const QString& log)
{
    return static_cast<int>(fileBytes(log).count("SQLColumns "));
}

struct Asking {
    const char* name;
    Server server;
    const char* behaviour; // RELVANTA_COLUMNS
    QString findings;      // the details after "Show Details..."
    QByteArray pageRow;    // a finding's row as the page's data has it
};

void PrintTo(const Asking& c, std::ostream* out)
{
    *out << c.name;
}

class FinishedColumnsTest : public RunWindowTest, public ::testing::WithParamInterface<Asking> { };

TEST_P(FinishedColumnsTest, AreReadOnceWhenAskedForAndTheirFindingsShown)
{
    const Asking& c = GetParam();
    RELVANTA_REQUIRE_SERVER(c.server);
    const TestDatabase db(c.server, withoutAJoinColumn());
    const QString output = path(QStringLiteral("out.txt"));
    const QString log = path(QStringLiteral("calls.log"));
    const QString temporary = path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const EnvironmentVariable calls("RELVANTA_CALLS_LOG", QFile::encodeName(log));
    const EnvironmentVariable behaviour("RELVANTA_COLUMNS", QByteArray(c.behaviour));
    const StandInOpener opener;
    openActiveWindow(true);
    verified(db, output);

    int callsBefore = -1;
    int callsOfOneReading = -1;
    QString detailsBefore;
    QString details;
    bool detailsShown = false;
    QByteArray saved;
    std::unique_ptr<ModalBoxHandler> fileSaved;
    ModalBoxHandler finished([&](QMessageBox& box) {
        saved = fileBytes(output);
        callsBefore = columnsCalls(log);
        detailsBefore = box.detailedText();
        QAbstractButton* showDetails = nullptr;
        for (QAbstractButton* button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::ActionRole && button->text().startsWith("Show Details")) {
                showDetails = button;
            }
        }
        ASSERT_NE(showDetails, nullptr);
        const auto press = [](QAbstractButton* button) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents(); // what the click has queued
        };
        press(showDetails);
        details = box.detailedText();
        const auto* shown = box.findChild<QTextEdit*>();
        detailsShown = shown != nullptr && shown->isVisible() && shown->toPlainText() == details;
        callsOfOneReading = columnsCalls(log);
        // Hidden and shown again, and the report twice: nothing more is read.
        press(showDetails);
        press(showDetails);
        auto* showReport = box.findChild<QPushButton*>(QStringLiteral("showReport"));
        ASSERT_NE(showReport, nullptr);
        press(showReport);
        press(showReport);
        fileSaved = std::make_unique<ModalBoxHandler>(
            [](QMessageBox& savedBox) { QTest::mouseClick(savedBox.button(QMessageBox::Ok), Qt::LeftButton); });
        QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
    });
    {
        const EnvironmentVariable userTemporary("TMPDIR", QFile::encodeName(temporary));
        extract();
    }

    ASSERT_TRUE(finished.fired()) << "no Finished box";
    ASSERT_TRUE(fileSaved && fileSaved->fired()) << "no File Saved box";
    EXPECT_EQ(fileSaved->shown().title, QStringLiteral("File Saved:"));
    EXPECT_EQ(callsBefore, 0) << "the ordinary run read the columns";
    EXPECT_GT(callsOfOneReading, 0);
    EXPECT_EQ(columnsCalls(log), callsOfOneReading) << "read again";
    EXPECT_EQ(detailsBefore, QStringLiteral("Findings in the dictionary: 1\n") + mtmFinding);
    EXPECT_TRUE(detailsShown);
    EXPECT_EQ(details, c.findings);
    EXPECT_EQ(fileBytes(output), saved);
    EXPECT_FALSE(saved.isEmpty());

    const QStringList opened = opener.opened();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], opened[1]) << "the page was written twice";
    EXPECT_TRUE(fileBytes(opened[0]).contains(c.pageRow)) << c.pageRow.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FinishedColumnsTest,
    ::testing::Values(
        Asking{"Sqlite", Server::Sqlite, "", missingJoinColumns,
               R"("order2parcel: table_parcel has no column parcel2order")"},
        Asking{"Postgres", Server::Postgres, "", missingJoinColumns,
               R"("parcel2order: table_parcel has no column parcel2order")"},
        // A failure of the reading is the one finding that says so.
        Asking{"SqliteFailingSQLColumns", Server::Sqlite, "error",
               QStringLiteral("Findings in the dictionary: 2\n") + mtmFinding +
                   QStringLiteral("  Columns the catalogue did not give, so the joins were not checked against "
                                  "them: 1\n"
                                  "    SQLColumns failed: HY000: General error\n"),
               R"("SQLColumns failed: HY000: General error")"}),
    [](const auto& row) { return std::string(row.param.name); });

// Closing the window while the catalogue call waits for a lock ends the
// program at once: nothing more is asked, the file is as the run saved it.
class ClosingWhileTheColumnsAreReadTest : public RunWindowTest { };

TEST_F(ClosingWhileTheColumnsAreReadTest, EndsTheProgramAtOnce)
{
    // SQLite's driver waits 100 s for the lock.
    const TestDatabase db(Server::Sqlite, withoutAJoinColumn(), 100000);
    const QString output = path(QStringLiteral("out.txt"));
    const std::string hold = path(QStringLiteral("hold")).toStdString();
    const EnvironmentVariable holding("RELVANTA_COLUMNS_HOLD", QByteArray::fromStdString(hold));
    openActiveWindow();
    verified(db, output);

    boxes.answer(MessageBoxAnswer::No);
    QByteArray saved;
    boxes.whileShown([&](const MessageBoxRequest& box) {
        saved = fileBytes(output);
        ASSERT_TRUE(box.detailsWhenShown);
        box.detailsWhenShown(nullptr);
    });
    std::unique_ptr<CData> holder; // another connection, holding the lock
    Clock::time_point closedAt;
    DuringPump pump([&] {
        namespace fs = std::filesystem;
        if (!holder && fs::exists(hold + ".reached")) {
            Module1::SetConnectString(db.sqlite()->dsn());
            holder = std::make_unique<CData>("", "");
            holder->ExecuteSQL("BEGIN EXCLUSIVE");
            EXPECT_TRUE(writeBytes(QString::fromStdString(hold + ".go"), {}));
        }
        if (!holder || !fs::exists(hold + ".called")) {
            return false;
        }
        closedAt = Clock::now();
        window->close();
        return true;
    });
    const LoopEnd end = pressInLoop([this] { extract(); });
    const Clock::duration took = Clock::now() - closedAt;
    boxes.whileShown({});

    ASSERT_TRUE(pump.done()) << "the columns were never read";
    EXPECT_TRUE(end.beforeFailsafe) << "the event loop did not end with the close";
    // Measured at about 1 s (SQLite's driver does not end its wait when
    // cancelled); the wait itself lasts 100 s.
    EXPECT_LT(took, 20s);
    EXPECT_TRUE(end.lastWindowClosed);
    EXPECT_EQ(boxes.shown(), std::vector<MessageBoxRequest>{closingQuestion()}) << "closing asks nothing";
    EXPECT_FALSE(busyPointer());
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_EQ(fileBytes(output), saved);
    holder.reset(); // the call given up ends
}

} // namespace
