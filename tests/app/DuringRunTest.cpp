// What the other buttons and the close box do while an extraction run lets
// the window's events run.
#include "CData.h"
#include "COrder.h"
#include "FolderContents.h"
#include "RunWindowTest.h"
#include "SqliteDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using Writes = std::vector<std::pair<int, QString>>;

// Adds nothing to RunWindowTest. It gives these tests a suite name of their own and is the base of
// the two parameterised fixtures below.
class DuringRunTest : public RunWindowTest { };

TEST_F(DuringRunTest, AVerificationDuringTheRunReplacesTheEngineAndTheRunFinishesWithItsOwn)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    verified(db, output);
    // Held weakly so that the test does not keep the run's engine alive: a shared_ptr here would
    // make the expired() check below fail.
    std::weak_ptr<COrder> running = window->engine();
    std::shared_ptr<COrder> replacement;
    // The callback runs inside extract(), when the run lets events through, so verify() swaps the
    // window's engine while the first one is still extracting. Returning true ends the pump, so
    // there is one verification.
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
    // The order shows the nesting: the run's first two writes, then the verification's clearing of
    // the three panels and its connecting, then the run again from "Primary keys..." to "Saved to:
    // ".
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
    // Given in the order the boxes appear; empty when the press opens none.
    std::vector<MessageBoxAnswer> answers; // for the press's own boxes
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the struct's bytes.
void PrintTo(const Press& p, std::ostream* out)
{
    *out << p.name;
}

// WithParamInterface rather than TestWithParam, because the fixture already derives from
// testing::Test through its base and must not do so twice.
class PressDuringRunTest : public DuringRunTest, public ::testing::WithParamInterface<Press> { };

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
    // Queued before the closing question's answer, since the press happens during the run and its
    // boxes therefore come first.
    for (const MessageBoxAnswer answer : c.answers) {
        boxes.answer(answer);
    }
    answerNoToTheQuestion();
    extract();

    ASSERT_TRUE(pump.done());
    EXPECT_EQ(fileBytes(output), fixtureBytes("worked-example.txt"));
    // The two extra boxes are the closing question and "file saved". DefaultsYes has one answer,
    // so three boxes: its own at index 0, the question at 1, the saved file at 2.
    ASSERT_EQ(boxes.shown().size(), c.answers.size() + 2);
    EXPECT_EQ(boxes.shown()[c.answers.size()], closingQuestion());
    // Compared with the field's text after the run rather than with output, so the check also
    // holds if the press changed the field.
    EXPECT_EQ(boxes.shown().back(), fileSaved(control<QLineEdit>("txtOutputFile")->text()));
    EXPECT_FALSE(extractEnabled());
    EXPECT_FALSE(busyPointer());
}

// The generator's names become part of the test names, so GoogleTest needs them unique and without
// spaces or punctuation.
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
    // The data source is changed only once the run is under way, so the run keeps the connection
    // verified before it and only the new verification fails.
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
    // The window now holds the failed verification's engine, not the one that wrote the file.
    EXPECT_FALSE(window->engine()->objData().isOpen());
}

// Closing the window during a run stops it, whether it is reading the
// dictionary or writing the file: the file stays as it was.
struct Closing {
    const char* name;
    bool whileWriting;
};

void PrintTo(const Closing& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingTest : public DuringRunTest, public ::testing::WithParamInterface<Closing> { };

TEST_P(ClosingTest, StopsTheRunAndLeavesTheFileAsItWas)
{
    const Closing& c = GetParam();
    TestDatabase db(Server::Sqlite, {{{"0", "site"}}, {}, {"table_site"}});
    // 40 times 5000 gives the 200000 relations counted at the end, enough work for the pump to
    // catch the run in either phase.
    db.sqlite()->run(generatedRelationsSql(40, 5000));
    openActiveWindow();
    const QString output = path(QStringLiteral("stopped.txt"));
    // Content that differs from what this run would write, so that even a partial overwrite shows.
    const QByteArray previous = fixtureBytes("worked-example.txt");
    ASSERT_TRUE(writeBytes(output, previous));
    verified(db, output);
    auto* readBar = control<QProgressBar>("ProgressBar2");
    auto* writeBar = control<QProgressBar>("ProgressBar3");
    // The run writes to a temporary beside the target, so the temporary's presence tells the
    // writing phase from the reading phase.
    const auto writing = [&] {
        return std::ranges::any_of(namesIn(folder.path().toStdString()),
                                   [](const std::string& name) { return isTemporaryOf(name, "stopped.txt"); });
    };
    bool busyAtClose = false;
    // Returning false means try again at a later event pass. WhileReading waits until the read bar
    // reaches 100 with no temporary present; WhileWriting waits until the temporary exists and the
    // write bar reaches 2.
    DuringPump pump([&] {
        // Once some relation rows have been read, or some table types written.
        if (c.whileWriting ? !writing() || writeBar->value() < 2 : writing() || readBar->value() < 100) {
            return false;
        }
        // Sampled before the close, because the pointer is back to normal once the run has ended.
        busyAtClose = busyPointer();
        window->close();
        return true;
    });
    // The run inside the program's event loop, which ends when the last
    // window closes: the program ends with the close.
    const LoopEnd end = pressInLoop([&] { extract(); });
    EXPECT_TRUE(end.beforeFailsafe) << "the event loop did not end with the close";
    EXPECT_TRUE(end.lastWindowClosed);

    ASSERT_TRUE(pump.done()) << "the run ended before the close, after " << pump.passes() << " event passes";
    EXPECT_TRUE(busyAtClose);
    EXPECT_TRUE(boxes.shown().empty()) << "closing asks nothing";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(busyPointer());
    // Just the run's two opening writes: a stopped run reports neither a finish nor a saved file.
    EXPECT_EQ(takePanelWrites(),
              (Writes{{2, QStringLiteral("Extracting...")}, {3, QStringLiteral("Writing to: ") + output}}));
    EXPECT_EQ(fileBytes(output), previous);
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"stopped.txt"}) << "no temporary, no lock";

    // The file is free: a window of its own writes it whole.
    openActiveWindow();
    // A second, complete run to the same path would fail here if the stopped one had left the file
    // locked.
    verified(db, output);
    answerNoToTheQuestion();
    extract();
    EXPECT_EQ(boxes.shown().back(), fileSaved(output));
    const QByteArray whole = fileBytes(output);
    EXPECT_EQ(whole.count("CREATE REL "), 200000);
    EXPECT_TRUE(whole.endsWith("CREATE PK SALESDB.sa.table_site\r\n  COLS (objid);\r\n\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Phases, ClosingTest,
                         ::testing::Values(Closing{"WhileReading", false}, Closing{"WhileWriting", true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
