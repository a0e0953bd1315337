// What the other buttons and the close box do while an extraction run lets
// the window's events run.
#include "CData.h"
#include "COrder.h"
#include "RunWindowTest.h"
#include "SqliteDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <memory>
#include <string>

namespace {

using Writes = std::vector<std::pair<int, QString>>;

class DuringRunTest : public RunWindowTest {};

TEST_F(DuringRunTest, AVerificationDuringTheRunReplacesTheEngineAndTheRunFinishesWithItsOwn)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    verified(db, output);
    std::weak_ptr<COrder> running = window->engine();
    std::shared_ptr<COrder> replacement;
    DuringPump pump([&] {
        verify();
        replacement = window->engine();
        return true;
    });
    answerNoToTheQuestion();
    extract();

    ASSERT_TRUE(pump.done());
    ASSERT_TRUE(replacement);
    EXPECT_EQ(window->engine(), replacement);
    EXPECT_TRUE(running.expired()) << "the run's engine is released when the run ends";
    EXPECT_TRUE(replacement->objData().isOpen());
    EXPECT_EQ(replacement->relationshipStatements(), 0u) << "the new engine did not run";
    EXPECT_EQ(fileBytes(output), fixtureBytes("worked-example.txt"));
    const QString connected = QStringLiteral("Connected to: '") + QString::fromStdString(db.sqlite()->dsn()) + '\'';
    EXPECT_EQ(takePanelWrites(), (Writes{{2, QStringLiteral("Extracting...")},
                                         {3, QStringLiteral("Writing to: ") + output},
                                         {2, {}},
                                         {1, {}},
                                         {3, {}},
                                         {1, QStringLiteral("Connecting...")},
                                         {1, connected},
                                         {2, QStringLiteral("Primary keys...")},
                                         {2, QStringLiteral("Finished Extraction...")},
                                         {3, QStringLiteral("Saved to: ") + output}}));
    EXPECT_EQ(boxes.shown().back(), fileSaved(output));
    EXPECT_FALSE(extractEnabled()) << "every run that wrote its file disables the button";
}

// Any other button pressed during a run: the run still writes the whole
// file and asks its question.
struct Press {
    const char* name;
    const char* button;
    std::vector<MessageBoxAnswer> answers; // for the press's own boxes
};

void PrintTo(const Press& p, std::ostream* out)
{
    *out << p.name;
}

class PressDuringRunTest : public DuringRunTest, public ::testing::WithParamInterface<Press> {};

TEST_P(PressDuringRunTest, TheRunStillFinishes)
{
    const Press& c = GetParam();
    TestDatabase db(Server::Sqlite, workedExampleRows());
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    verified(db, output);
    DuringPump pump([&] {
        click(c.button);
        return true;
    });
    for (const MessageBoxAnswer answer : c.answers) {
        boxes.answer(answer);
    }
    answerNoToTheQuestion();
    extract();

    ASSERT_TRUE(pump.done());
    EXPECT_EQ(fileBytes(output), fixtureBytes("worked-example.txt"));
    ASSERT_EQ(boxes.shown().size(), c.answers.size() + 2);
    EXPECT_EQ(boxes.shown()[c.answers.size()], closingQuestion());
    EXPECT_EQ(boxes.shown().back(), fileSaved(control<QLineEdit>("txtOutputFile")->text()));
    EXPECT_FALSE(extractEnabled());
    EXPECT_FALSE(busyPointer());
}

INSTANTIATE_TEST_SUITE_P(Buttons, PressDuringRunTest,
                         ::testing::Values(Press{"SaveSettings", "cmdSaveSettings", {}},
                                           Press{"DefaultsNo", "cmdDefaults", {MessageBoxAnswer::No}},
                                           Press{"DefaultsYes", "cmdDefaults", {MessageBoxAnswer::Yes}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(DuringRunTest, AFailingVerificationDuringTheRunLeavesTheRunWhole)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    verified(db, output);
    DuringPump pump([&] {
        control<QLineEdit>("txtDSN")->setText(QStringLiteral("NoSuchDataSource"));
        verify();
        return true;
    });
    boxes.answer(MessageBoxAnswer::Ok); // the table list's "Error:"
    answerNoToTheQuestion();
    extract();

    ASSERT_TRUE(pump.done());
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Error:"));
    EXPECT_EQ(boxes.shown()[1], closingQuestion());
    EXPECT_EQ(fileBytes(output), fixtureBytes("worked-example.txt"));
    EXPECT_EQ(panels()[0], QStringLiteral("Connection Failed..."));
    EXPECT_FALSE(window->engine()->objData().isOpen());
}

// Table types "kind1" to "kind<types>", each with `perType` relations to
// "site", generated by the database itself.
void addManyRelations(const TestDatabase& db, int types, int perType)
{
    const std::string n = std::to_string(types * perType);
    const std::string per = std::to_string(perType);
    db.sqlite()->run("BEGIN;"
                     "WITH RECURSIVE t(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM t WHERE i < " +
                     std::to_string(types) +
                     ") "
                     "INSERT INTO adp_tbl_name_map SELECT i, NULL, 'kind' || i FROM t;"
                     "WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i < " +
                     n +
                     " - 1) "
                     "INSERT INTO adp_sch_rel_info SELECT 1 + i / " +
                     per + ", 'kind' || (1 + i / " + per + ") || '2site_' || (i % " + per +
                     "), 3, 'site', 0, 0, '', NULL, 0, NULL, NULL FROM r;"
                     "COMMIT;");
}

TEST_F(DuringRunTest, ClosingTheWindowStopsTheRunAndKeepsWhatWasWritten)
{
    TestDatabase db(Server::Sqlite, {{{"0", "site"}}, {}, {"table_site"}});
    addManyRelations(db, 40, 5000);
    openActiveWindow();
    const QString output = path(QStringLiteral("stopped.txt"));
    verified(db, output);
    auto* writeBar = control<QProgressBar>("ProgressBar3");
    bool busyAtClose = false;
    DuringPump pump([&] {
        // Once some table types have been written.
        if (writeBar->value() < 2) {
            return false;
        }
        busyAtClose = busyPointer();
        window->close();
        return true;
    });
    // The run inside the program's event loop, which ends when the last
    // window closes: the program ends with the close.
    bool lastWindowClosed = false;
    const auto closed = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { lastWindowClosed = true; });
    QTimer::singleShot(0, qApp, [&] { extract(); });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, qApp, &QCoreApplication::quit);
    failsafe.start(120000);
    EXPECT_EQ(QApplication::exec(), 0);
    QObject::disconnect(closed);
    EXPECT_TRUE(failsafe.isActive()) << "the event loop did not end with the close";
    EXPECT_TRUE(lastWindowClosed);

    ASSERT_TRUE(pump.done()) << "the run ended before the close, after " << pump.passes() << " event passes";
    EXPECT_TRUE(busyAtClose);
    EXPECT_TRUE(boxes.shown().empty()) << "closing asks nothing";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(busyPointer());
    EXPECT_EQ(takePanelWrites(),
              (Writes{{2, QStringLiteral("Extracting...")}, {3, QStringLiteral("Writing to: ") + output}}));
    const QByteArray stopped = fileBytes(output);

    // The whole file, from a window of its own.
    openActiveWindow();
    const QString whole = path(QStringLiteral("whole.txt"));
    verified(db, whole);
    answerNoToTheQuestion();
    extract();
    const QByteArray full = fileBytes(whole);
    EXPECT_GT(stopped.size(), 0);
    EXPECT_LT(stopped.size(), full.size());
    EXPECT_TRUE(full.startsWith(stopped)) << "the file keeps a prefix of the whole output";
    EXPECT_TRUE(stopped.endsWith("\r\n\r\n")) << "closed after a whole statement, nothing left in a buffer";
}

} // namespace
