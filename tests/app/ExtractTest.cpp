/*
 * Runs extractions through the window against small test databases and checks what the user gets:
 * the boxes, the status panel writes, the state of the window and the bytes on disk. A test fills
 * a TestDatabase, opens the window, verifies so that Extract becomes enabled, queues its answers
 * and then calls extract(). Boxes come up inside that call, so answers and watchers must be in
 * place before it. The closing box reads the output field afresh, while the run keeps the path it
 * started with, and several tests edit the field during a run to tell the two apart. A run that
 * has started leaves Extract disabled, so another run needs another verification.
 */
#include "FolderContents.h"
#include "ImportCommand.h"
#include "Module1.h"
#include "RunWindowTest.h"
#include "SqliteDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using Writes = std::vector<std::pair<int, QString>>;

// The SQLite file must equal the stored fixture byte for byte; for the other server the same
// example is expected with its keys in upper case.
QByteArray expectedFile(Server server)
{
    return server == Server::Sqlite ? fixtureBytes("worked-example.txt") : workedExampleWithUpperCaseKeys();
}

// Each pair is a panel number and the text written to it, in the order of writing. Panels count
// from 1 here but from 0 in the list panels() returns, so panels().mid(1) starts at panel 2, the
// stage, followed by panel 3, the path.
Writes runWrites(const QString& path)
{
    return {{2, QStringLiteral("Extracting...")},
            {3, QStringLiteral("Writing to: ") + path},
            {2, QStringLiteral("Primary keys...")},
            {2, QStringLiteral("Finished Extraction...")},
            {3, QStringLiteral("Saved to: ") + path}};
}

// Opening for writing only truncates, so an earlier file is replaced, and the bytes are flushed
// when the QFile goes out of scope. A failed ASSERT leaves just this helper: the calling test is
// marked failed but carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the window looked like while a box was up.
struct AtBox {
    // The pointer and the button are kept apart because they change at different times: after a
    // failed write test the pointer is normal and Extract is still enabled, after a run the
    // pointer is normal and Extract is disabled.
    bool busy;
    bool extractEnabled;
    QStringList panels;
};

class ExtractTest : public RunWindowTest {
protected:
    // Records the window's state at every box.
    void watchBoxes()
    {
        // The callback runs while extract() is still on the stack, the one moment at which the
        // state behind a box can be seen. It captures the fixture, so the entries outlast the
        // test's local variables.
        boxes.whileShown([this](const MessageBoxRequest&) {
            atBoxes.push_back({busyPointer(), extractEnabled(), panels()});
        });
    }

    // One entry for each box shown after watchBoxes(), in order. Boxes of an earlier verification
    // are not in it, so its indexes can differ from those of boxes.shown().
    std::vector<AtBox> atBoxes;
};

// From the verification through the file to either answer of the closing
// question, with the fields edited after the verification and during the run.
struct EndToEnd {
    Server server;
    MessageBoxAnswer answer;
};

// GoogleTest finds this by the argument's namespace and prints, say, the server's name and " Yes"
// for a failing row in place of the struct's raw bytes.
void PrintTo(const EndToEnd& c, std::ostream* out)
{
    *out << serverName(c.server) << (c.answer == MessageBoxAnswer::Yes ? " Yes" : " No");
}

class EndToEndTest : public ExtractTest, public ::testing::WithParamInterface<EndToEnd> { };

TEST_P(EndToEndTest, WritesTheFileAndAsksWhetherToImport)
{
    const EndToEnd c = GetParam();
    // Stands before the TestDatabase, whose constructor already needs the server.
    RELVANTA_REQUIRE_SERVER(c.server);
    TestDatabase db(c.server, workedExampleRows());
    // QJ's directory with the importer where the default template names it.
    StandInImporter importer(QStringLiteral("\\QJ\\BIN\\QJBATCH.EXE"));
    QjRegistry registry(importer.folder() + QLatin1Char('/'));
    const QString output = path(QStringLiteral("clfy2qvr.txt"));
    // Old content that differs from the expected file, so the byte comparison below fails if the
    // run appends to it or leaves it alone.
    writeFile(output, "an older import file\r\n");
    const QString edited = path(QStringLiteral("edited during the run.txt"));

    openActiveWindow();
    Entries entries = db.entries(output);
    entries.commandLine = QString::fromLatin1(ImportCommand::defaultTemplate);
    enter(entries);
    control<QLineEdit>("txtQVRDirectory")->setText(QStringLiteral("KELVANEDIR"));
    verify();
    ASSERT_TRUE(extractEnabled());
    // Taking the writes also drops them, so that the later comparison sees those of the run and
    // not those of the verification.
    takePanelWrites();
    // The run works with what the verification took.
    control<QComboBox>("cboOwner")->setEditText(QStringLiteral("dbo"));
    control<QLineEdit>("txtDSN")->setText(QStringLiteral("NoSuchDataSource"));

    bool busyDuringRun = false;
    QStringList panelsDuringRun;
    // The callback runs from the event loop while the engine works, and returning true ends the
    // polling. It changes the output field after the run has taken its path: the file, the panels
    // and the shared path must stay with output, while the closing box and the import must follow
    // edited.
    DuringPump pump([&] {
        busyDuringRun = busyPointer();
        panelsDuringRun = panels();
        control<QLineEdit>("txtOutputFile")->setText(edited);
        return true;
    });
    watchBoxes();
    // Answers are used in the order queued. The first goes to the closing question, the Ok to the
    // box that follows it, which announces the import after Yes and the saved file after No.
    boxes.answer(c.answer);
    boxes.answer(MessageBoxAnswer::Ok);
    extract();

    // Must hold before the recorded values mean anything: had the callback not run, the flag would
    // still be false and the panel list empty.
    ASSERT_TRUE(pump.done()) << "the engine let no events run";
    EXPECT_TRUE(busyDuringRun);
    // The first panel is skipped. The other two show the state after the first two writes of
    // runWrites(), so events are let through before the primary keys begin.
    EXPECT_EQ(panelsDuringRun.mid(1),
              (QStringList{QStringLiteral("Extracting..."), QStringLiteral("Writing to: ") + output}));
    EXPECT_EQ(takePanelWrites(), runWrites(output));
    EXPECT_EQ(fileBytes(output), expectedFile(c.server));
    // The shared path keeps the value from the start of the run, although the field already holds
    // the edited one.
    EXPECT_EQ(Module1::strOutputFile, output.toStdString());
    // Both possible second boxes come after the edit; the one for No names the edited path, not
    // the file that was written.
    EXPECT_EQ(boxes.shown(),
              (std::vector<MessageBoxRequest>{
                  closingQuestion(), c.answer == MessageBoxAnswer::Yes ? launchingImport() : fileSaved(edited)}));
    ASSERT_EQ(atBoxes.size(), 2u);
    for (const AtBox& box : atBoxes) {
        EXPECT_FALSE(box.busy) << "the pointer is restored before the question";
        EXPECT_FALSE(box.extractEnabled);
        EXPECT_EQ(box.panels.mid(1),
                  (QStringList{QStringLiteral("Finished Extraction..."), QStringLiteral("Saved to: ") + output}));
    }
    EXPECT_FALSE(busyPointer());
    // The run has used up its verification, so the button stays off after the boxes are closed
    // too.
    EXPECT_FALSE(extractEnabled());

    if (c.answer == MessageBoxAnswer::Yes) {
        // The import takes the output file as the field now holds it.
        EXPECT_EQ(importer.received(),
                  (QStringList{importer.program(), QStringLiteral("/IMPORT"), QStringLiteral("INPUT=") + edited,
                               QStringLiteral("QVR=KELVANEDIR")}));
    }
}

// Server and answer are fully crossed, as either can change the outcome: the server decides the
// expected bytes, the answer the second box and whether the importer is started.
INSTANTIATE_TEST_SUITE_P(ServersAndAnswers, EndToEndTest,
                         ::testing::Values(EndToEnd{Server::Sqlite, MessageBoxAnswer::Yes},
                                           EndToEnd{Server::Sqlite, MessageBoxAnswer::No},
                                           EndToEnd{Server::Postgres, MessageBoxAnswer::Yes},
                                           EndToEnd{Server::Postgres, MessageBoxAnswer::No}),
                         [](const auto& row) {
                             // Test names may hold only letters, digits and underscores, so the
                             // answer is joined without the blank that PrintTo uses.
                             return std::string(serverName(row.param.server)) +
                                    (row.param.answer == MessageBoxAnswer::Yes ? "Yes" : "No");
                         });

// The added table is one that the check box counts as a user table. Checked, the file gains a
// "CREATE PK" statement for it; unchecked, that statement is gone. The alias is typed as SalesDb
// and must appear as SALESDB.
TEST_F(ExtractTest, UserTablesUncheckedLeaveOutTheirKeysAndTheAliasIsUpperCased)
{
    DictionaryRows rows = workedExampleRows();
    rows.tables.push_back("table_x_custom");
    TestDatabase db(Server::Sqlite, rows);
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    verified(db, output);
    control<QLineEdit>("txtDBAlias")->setText(QStringLiteral("SalesDb"));
    // Checked comes first, so the second pass writes over a file that holds the extra statement
    // and would show it if it were left behind.
    for (const bool userTables : {true, false}) {
        SCOPED_TRACE(userTables);
        control<QCheckBox>("chkUserTables")->setChecked(userTables);
        // Repeated in each pass, because the run before it left Extract disabled.
        verify();
        answerNoToTheQuestion();
        extract();
        const QByteArray file = fileBytes(output);
        // A prefix and not the whole file is compared, since the extra statement follows the
        // worked example's text when the box is checked. The fixture spells the alias in capitals,
        // so this also proves the change of case.
        EXPECT_TRUE(file.startsWith(fixtureBytes("worked-example.txt"))) << "alias SALESDB";
        EXPECT_EQ(file.contains("CREATE PK SALESDB.sa.table_x_custom\r\n"), userTables);
    }
}

TEST_F(ExtractTest, AMissingOwnerOrAliasIsSaidAndNothingElseHappens)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    // The first two cases fix the order of the checks: with both fields empty the owner is asked
    // for and the alias is not mentioned. The alias box appears once the owner is filled in.
    const struct {
        const char* owner;
        const char* alias;
        MessageBoxRequest box;
    } cases[] = {
        {"", "",
         okBox(QStringLiteral("You must specify a table owner."), QStringLiteral("Table owner:"),
               MessageBoxIcon::Information)},
        {"", "SALESDB",
         okBox(QStringLiteral("You must specify a table owner."), QStringLiteral("Table owner:"),
               MessageBoxIcon::Information)},
        {"sa", "",
         okBox(QStringLiteral("You must specify a DB Alias."), QStringLiteral("DB Alias:"),
               MessageBoxIcon::Information)},
    };
    openActiveWindow();
    const QString output = path(QStringLiteral("never.txt"));
    verified(db, output);
    // A marker that a run would overwrite. Finding it unchanged shows that the owner and alias
    // checks come before the shared path is set.
    Module1::strOutputFile = "before";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "/" + c.alias);
        control<QComboBox>("cboOwner")->setEditText(QString::fromLatin1(c.owner));
        control<QLineEdit>("txtDBAlias")->setText(QString::fromLatin1(c.alias));
        boxes.answer(MessageBoxAnswer::Ok);
        extract();
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_EQ(boxes.shown().back(), c.box);
        EXPECT_TRUE(takePanelWrites().empty());
        // A refused check does not use up the verification, which is why the loop can press
        // Extract again without verifying.
        EXPECT_TRUE(extractEnabled());
        EXPECT_EQ(Module1::strOutputFile, "before");
        EXPECT_FALSE(QFileInfo::exists(output));
    }
    // One box for each case, so no check is followed by a second message.
    EXPECT_EQ(boxes.shown().size(), std::size(cases));
}

TEST_F(ExtractTest, AFileThatCannotBeWrittenIsSaidWithTheSystemsReasonAndNothingChanges)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    // The expected description is the system's text, a colon and the path. One path fails because
    // its folder is missing, the other because it names the test's own folder.
    const struct {
        const char* what;
        QString output;
        QString description;
    } cases[] = {
        {"a folder that does not exist", path(QStringLiteral("no such folder/out.txt")),
         QStringLiteral("No such file or directory: ") + path(QStringLiteral("no such folder/out.txt"))},
        {"a folder", folder.path(), QStringLiteral("Is a directory: ") + folder.path()},
    };
    openActiveWindow();
    verified(db, path(QStringLiteral("first.txt")));
    // Taken after the verification, so an unchanged list means that the write test touched no
    // panel before it failed.
    const QStringList before = panels();
    watchBoxes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control<QLineEdit>("txtOutputFile")->setText(c.output);
        boxes.answer(MessageBoxAnswer::Ok);
        extract();
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_EQ(boxes.shown().back(), writeTestFailed(c.description));
        EXPECT_FALSE(atBoxes.back().busy);
        EXPECT_TRUE(takePanelWrites().empty());
        EXPECT_EQ(panels(), before);
        EXPECT_TRUE(extractEnabled());
        EXPECT_FALSE(busyPointer());
        // Unlike the owner and alias checks, the write test comes after the shared path is set, so
        // a failure here leaves the new path behind.
        EXPECT_EQ(Module1::strOutputFile, c.output.toStdString()) << "the shared path is the new one";
    }
    EXPECT_EQ(boxes.shown().size(), std::size(cases));
}

// A second press during a run meets the slot the run holds, whether the run
// is still reading the dictionary or already writing its file.
struct SecondPress {
    const char* name;
    // False makes the second press at the first chance during the run, true holds it back until
    // the run's temporary file exists.
    bool whileWriting;
};

void PrintTo(const SecondPress& c, std::ostream* out)
{
    *out << c.name;
}

class SecondPressTest : public ExtractTest, public ::testing::WithParamInterface<SecondPress> { };

TEST_P(SecondPressTest, MeetsTheHeldSlotAndTheFirstRunGoesOn)
{
    // Long enough a run that the window's events run while it writes.
    TestDatabase db(Server::Sqlite, workedExampleRows());
    // The extra rows lengthen the run. With the worked example alone it could finish before the
    // callback ever saw a temporary file, and pump.done() would fail.
    db.sqlite()->run(generatedRelationsSql(20, 5000, 100));
    openActiveWindow();
    const QString first = path(QStringLiteral("first.txt"));
    const QString second = path(QStringLiteral("second.txt"));
    verified(db, first);
    // Returning false asks to be called again at a later event. In the writing case this repeats
    // until a name in the folder is recognised as a temporary of first.txt; the reading case skips
    // the test and acts at once.
    DuringPump pump([&] {
        // Writing: the first run's temporary is there.
        if (GetParam().whileWriting &&
            std::ranges::none_of(namesIn(folder.path().toStdString()),
                                 [](const std::string& name) { return isTemporaryOf(name, "first.txt"); })) {
            return false;
        }
        // The second press names another file, so its refusal shows that the slot is held for the
        // run as a whole and not for one path.
        control<QLineEdit>("txtOutputFile")->setText(second);
        // A nested call: the outer extract() below is still running. It returns once its own box
        // has been answered, and then the first run goes on.
        extract();
        return true;
    });
    // The inner press puts up its box before the first run reaches its closing question, so its Ok
    // has to be queued ahead of the other answers.
    boxes.answer(MessageBoxAnswer::Ok);
    answerNoToTheQuestion();
    extract();

    ASSERT_TRUE(pump.done());
    // The last box names second.txt although first.txt was written, because the closing box takes
    // the field's text, which the callback changed.
    EXPECT_EQ(boxes.shown(), (std::vector<MessageBoxRequest>{writeTestFailed(QStringLiteral("File already open")),
                                                             closingQuestion(), fileSaved(second)}));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(takePanelWrites(), runWrites(first)) << "the second press changes no status";
    // The refused press had already stored its path. The first run is not diverted by this, as its
    // panel writes and its file show.
    EXPECT_EQ(Module1::strOutputFile, second.toStdString());
    EXPECT_FALSE(busyPointer());

    // The first run's file is whole: the same as a run of its own.
    const QString reference = path(QStringLiteral("reference.txt"));
    verified(db, reference);
    answerNoToTheQuestion();
    extract();
    ASSERT_EQ(boxes.shown().back(), fileSaved(reference));
    // Compared as a plain bool, so that a difference does not print two large files into the log.
    EXPECT_TRUE(fileBytes(first) == fileBytes(reference));
}

INSTANTIATE_TEST_SUITE_P(Phases, SecondPressTest,
                         ::testing::Values(SecondPress{"WhileReading", false}, SecondPress{"WhileWriting", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A run whose engine fails: the failure is said, the file is not offered for
// import, and a new verification and run afterwards succeed.
struct Failure {
    const char* name;
    Server server;
    // Adds a relation row without a name, which the run must reject by naming that row.
    bool nullRelName;
    // May be empty, and is tested before it is called. It acts between verification and run, for
    // failures that must not be noticed by the verification.
    std::function<void(const TestDatabase&)> afterVerification;
    // Sends the output to a device, so the checks on the file and its folder are skipped.
    bool fullDisk;
    QString description; // empty: the driver's own text, whatever it is
    // True when the failure comes after the "Primary keys..." status has been written, which adds
    // one write to the expected list.
    bool inPrimaryKeys;
    // Called without a test for empty, so each row must give one; "nothing" serves where the data
    // needs no repair.
    std::function<void(const TestDatabase&)> mend;
    // Also changes the wording of the expected box, through extractionFailed(). Rows that leave it
    // out get true.
    bool previousFile = true; // a good import file is there before the run
};

void PrintTo(const Failure& c, std::ostream* out)
{
    *out << c.name;
}

class FailureTest : public ExtractTest, public ::testing::WithParamInterface<Failure> { };

TEST_P(FailureTest, SaysTheFileWasNotChangedAndNeverAsksToImport)
{
    const Failure& c = GetParam();
    RELVANTA_REQUIRE_SERVER(c.server);
    DictionaryRows rows = workedExampleRows();
    if (c.nullRelName) {
        rows.relations.push_back({"11", std::nullopt, "1", "log"});
    }
    TestDatabase db(c.server, rows);
    // Every write to /dev/full fails with "no space left", which gives a full disk without filling
    // one.
    const QString output = c.fullDisk ? QStringLiteral("/dev/full") : path(QStringLiteral("out.txt"));
    const QByteArray previous = fixtureBytes("worked-example.txt");
    // The old file is a complete, valid one, so the later comparison shows that a failed run keeps
    // a file that could still be imported.
    if (!c.fullDisk && c.previousFile) {
        writeFile(output, previous);
    }
    openActiveWindow();
    verified(db, output);
    if (c.afterVerification) {
        c.afterVerification(db);
    }
    watchBoxes();
    // A single answer is queued, since a failed run must end with its error box and ask nothing
    // more.
    boxes.answer(MessageBoxAnswer::Ok);
    extract();

    ASSERT_EQ(boxes.shown().size(), 1u) << "no closing question";
    const MessageBoxRequest& box = boxes.shown()[0];
    if (!c.description.isEmpty()) {
        EXPECT_EQ(box, extractionFailed(c.description, c.previousFile, c.fullDisk));
    } else {
        // With the driver's own text unknown, "@" stands in its place and cuts the expected prompt
        // in two. The real prompt must begin with the part before it and end with the part after
        // it.
        const MessageBoxRequest general = extractionFailed(QStringLiteral("@"), c.previousFile, c.fullDisk);
        const auto at = general.prompt.indexOf(QLatin1Char('@'));
        EXPECT_TRUE(box.prompt.startsWith(general.prompt.left(at))) << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.endsWith(general.prompt.mid(at + 1))) << box.prompt.toStdString();
        // The general prompt counts one character for "@", so being longer means a description of
        // at least two characters: with ten the prompt is nine longer, with none it is one
        // shorter.
        EXPECT_GT(box.prompt.size(), general.prompt.size()) << "the failure's description";
        // Each CR LF holds one LF, so equal counts mean that no bare line feed from the driver's
        // text reached the box.
        EXPECT_EQ(box.prompt.count(QLatin1Char('\n')), box.prompt.count(QStringLiteral("\r\n")));
        EXPECT_EQ(box.title, general.title);
        EXPECT_EQ(box.icon, MessageBoxIcon::Critical);
    }
    ASSERT_EQ(atBoxes.size(), 1u);
    EXPECT_FALSE(atBoxes[0].busy);
    EXPECT_FALSE(atBoxes[0].extractEnabled);
    // Both opening writes are expected in every row, since all these failures happen after the
    // write test has passed.
    Writes expected = {{2, QStringLiteral("Extracting...")}, {3, QStringLiteral("Writing to: ") + output}};
    if (c.inPrimaryKeys) {
        expected.emplace_back(2, QStringLiteral("Primary keys..."));
    }
    expected.emplace_back(2, QStringLiteral("Extraction Failed..."));
    expected.emplace_back(3, QStringLiteral("Not saved: ") + output);
    EXPECT_EQ(takePanelWrites(), expected);
    EXPECT_EQ(atBoxes[0].panels.mid(1),
              (QStringList{QStringLiteral("Extraction Failed..."), QStringLiteral("Not saved: ") + output}));
    EXPECT_FALSE(extractEnabled());
    EXPECT_FALSE(busyPointer());
    if (!c.fullDisk) {
        EXPECT_EQ(QFileInfo::exists(output), c.previousFile);
        EXPECT_EQ(fileBytes(output), c.previousFile ? previous : QByteArray());
        // The whole folder is listed, so any leftover beside the output file fails the test,
        // whatever its name.
        EXPECT_EQ(namesIn(folder.path().toStdString()),
                  c.previousFile ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{})
            << "no temporary, no lock";
    }

    // Nothing is lost: mended, the next verification and run write the file.
    c.mend(db);
    // A fresh path in the test's folder. For the full disk this move away from /dev/full is the
    // whole repair.
    const QString next = path(QStringLiteral("next.txt"));
    control<QLineEdit>("txtOutputFile")->setText(next);
    verify();
    ASSERT_TRUE(extractEnabled());
    answerNoToTheQuestion();
    extract();
    EXPECT_EQ(boxes.shown().back(), fileSaved(next));
    // Equality holds after the repair because the database is back to the rows of the worked
    // example.
    EXPECT_EQ(fileBytes(next), expectedFile(c.server));
}

const auto nothing = [](const TestDatabase&) {};
// The text names the table, the row's type_id and the missing value, so it has to match the row
// with type_id 11 that the tests add.
const QString nullRelName = QStringLiteral("adp_sch_rel_info, row type_id 11 rel_name 'Null': rel_name is Null");
// Removes just the added row, as the repaired run must then produce the plain worked example. It
// goes through sqlite() and so fits SQLite rows only.
const auto deleteTheNullRow = [](const TestDatabase& db) {
    db.sqlite()->run("DELETE FROM adp_sch_rel_info WHERE rel_name IS NULL;");
};

// Only the cut connection leaves the description empty and takes the branch that compares around
// the driver's text. The two rows with a null name differ in whether a file existed before, which
// decides both the box's wording and whether the folder must end up empty.
INSTANTIATE_TEST_SUITE_P(Failures, FailureTest,
                         ::testing::Values(Failure{"ConnectionCutAfterVerification",
                                                   Server::Postgres,
                                                   false,
                                                   [](const TestDatabase& db) { db.postgres()->terminateSessions(); },
                                                   false,
                                                   {},
                                                   false,
                                                   nothing},
                                           Failure{"FullDisk", Server::Sqlite, false, nullptr, true,
                                                   QStringLiteral("No space left on device"), true, nothing},
                                           Failure{"NullRelName", Server::Sqlite, true, nullptr, false, nullRelName,
                                                   false, deleteTheNullRow},
                                           Failure{"NullRelNameAndNoFileBefore", Server::Sqlite, true, nullptr, false,
                                                   nullRelName, false, deleteTheNullRow, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The two critical boxes of a run, as real message boxes.
TEST_F(ExtractTest, TheRealErrorBoxesAreCritical)
{
    DictionaryRows rows = workedExampleRows();
    rows.relations.push_back({"11", std::nullopt, "1", "log"});
    TestDatabase db(Server::Sqlite, rows);
    // The last member tells the two failures apart: a failed write test keeps the verification
    // usable, a failed engine run uses it up.
    const struct {
        const char* what;
        QString output;
        MessageBoxRequest expected;
        bool extractEnabledAfter;
    } cases[] = {
        {"the write test", path(QStringLiteral("no such folder/out.txt")),
         writeTestFailed(QStringLiteral("No such file or directory: ") +
                         path(QStringLiteral("no such folder/out.txt"))),
         true},
        {"the engine", path(QStringLiteral("out.txt")), extractionFailed(nullRelName, false), false},
    };
    // With true the window shows real message boxes, so no answers are queued in this test.
    openActiveWindow(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        verified(db, c.output);
        // Installed before extract(), because a real box runs its own event loop and extract()
        // would not return until something clicked Ok.
        ModalBoxHandler handler(
            [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
        extract();
        ASSERT_TRUE(handler.fired()) << "no message box came up";
        EXPECT_EQ(handler.shown().prompt, c.expected.prompt);
        EXPECT_EQ(handler.shown().title, c.expected.title);
        EXPECT_EQ(handler.shown().icon, QMessageBox::Critical);
        EXPECT_EQ(handler.shown().buttons, QMessageBox::Ok);
        // The window must be the parent, which keeps the modal box in front of it.
        EXPECT_EQ(handler.shown().parent, window.get());
        EXPECT_EQ(extractEnabled(), c.extractEnabledAfter);
    }
}

// Without the table list neither the primary keys nor the many-to-many
// tables can be right: after the verification's "Error:" the run fails.
TEST_F(ExtractTest, ATableListThatCannotBeReadFailsTheRunAndLeavesTheFileAsItWas)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    const QString output = path(QStringLiteral("out.txt"));
    const QByteArray previous = fixtureBytes("worked-example.txt");
    writeFile(output, previous);
    openActiveWindow();
    Entries entries = db.entries(output);
    // Claiming Oracle for an SQLite database makes the table list query ask for ALL_OBJECTS, which
    // does not exist there. The connection works and only the list is lost.
    entries.dbType = QStringLiteral("Oracle");
    enter(entries);
    boxes.answer(MessageBoxAnswer::Ok);
    verify();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Error:"));
    // The verification reported an error yet left Extract enabled, so the run itself has to
    // refuse.
    ASSERT_TRUE(extractEnabled());
    takePanelWrites();

    watchBoxes();
    boxes.answer(MessageBoxAnswer::Ok);
    extract();

    ASSERT_EQ(boxes.shown().size(), 2u) << "no closing question";
    EXPECT_EQ(boxes.shown()[1],
              extractionFailed(QStringLiteral("The table list could not be read, so neither the primary keys nor the "
                                              "many-to-many tables can be written: General error (HY000: "
                                              "[SQLite]no such table: ALL_OBJECTS (1))")));
    // Neither "Extracting..." nor "Writing to: " comes first: the missing list is noticed before
    // the extraction starts.
    EXPECT_EQ(takePanelWrites(),
              (Writes{{2, QStringLiteral("Extraction Failed...")}, {3, QStringLiteral("Not saved: ") + output}}));
    EXPECT_FALSE(atBoxes.back().busy);
    EXPECT_FALSE(extractEnabled());
    EXPECT_EQ(fileBytes(output), previous);
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"out.txt"});
}

// An owner or alias that would split the statements: an "Error:" box at the
// checks, and nothing else happens.
TEST_F(ExtractTest, AnOwnerOrAliasWithALineBreakIsAnErrorAtTheChecks)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    // After the blank line this text would read as a complete statement of its own if it were
    // copied into the import file.
    const QString statement = QStringLiteral("\r\n\r\nCREATE PK INJ.inj.table_injected\r\n  COLS (objid);");
    const struct {
        const char* what;
        QString owner;
        QString alias;
        QString prompt;
    } cases[] = {
        {"owner", QStringLiteral("sa") + statement, QStringLiteral("SALESDB"),
         QStringLiteral("The table owner holds a line break, which would split every statement in the import file.")},
        {"alias", QStringLiteral("sa"), QStringLiteral("SALESDB") + statement,
         QStringLiteral("The DB alias holds a line break, which would split every statement in the import file.")},
    };
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    const QByteArray previous = fixtureBytes("worked-example.txt");
    writeFile(output, previous);
    verified(db, output);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control<QComboBox>("cboOwner")->setEditText(c.owner);
        control<QLineEdit>("txtDBAlias")->setText(c.alias);
        // Guards the test itself: a field that dropped or replaced the line breaks would leave
        // nothing for the check to find.
        ASSERT_EQ(control<QComboBox>("cboOwner")->currentText(), c.owner) << "the field keeps what it is given";
        ASSERT_EQ(control<QLineEdit>("txtDBAlias")->text(), c.alias) << "the field keeps what it is given";
        boxes.answer(MessageBoxAnswer::Ok);
        extract();
        ASSERT_FALSE(boxes.shown().empty());
        // These are critical "Error:" boxes, whereas an owner or alias that is merely empty gets
        // an information box.
        EXPECT_EQ(boxes.shown().back(), okBox(c.prompt, QStringLiteral("Error:"), MessageBoxIcon::Critical));
        EXPECT_TRUE(takePanelWrites().empty());
        EXPECT_TRUE(extractEnabled());
        EXPECT_EQ(fileBytes(output), previous);
    }
    EXPECT_EQ(boxes.shown().size(), std::size(cases));
}

// What the window shows of a dictionary or table list that cannot make a
// sound file: its failure box, and the file as it was.
TEST_F(ExtractTest, AnEmptyDictionaryOrACatalogueNameWithALineBreakFailsTheRun)
{
    DictionaryRows noRelations = workedExampleRows();
    noRelations.relations.clear();
    DictionaryRows noTables = workedExampleRows();
    noTables.tables.clear();
    DictionaryRows evilTable = workedExampleRows();
    // The outer double quotes make this one quoted SQL identifier, so the line breaks belong to
    // the table's name. The expected reason shows each of them as a backslash and an "n", which
    // keeps the message itself on one line.
    evilTable.tables.push_back("\"table_evil\n\nCREATE PK INJ.inj.table_injected\n  COLS (objid);\"");
    const struct {
        const char* what;
        DictionaryRows rows;
        QString reason;
    } cases[] = {
        {"no relation rows", noRelations, QStringLiteral("The dictionary table adp_sch_rel_info returned no rows")},
        {"no tables", noTables,
         QStringLiteral("The table list is empty: the login may lack the right to read the catalogue")},
        {"a catalogue name with line breaks", evilTable,
         QStringLiteral("table list, name 'table_evil\\n\\nCREATE PK INJ.inj.table_injected\\n  COLS (objid);': holds "
                        "a line break, which would split its statement in the import file")},
    };
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    const QByteArray previous = fixtureBytes("worked-example.txt");
    writeFile(output, previous);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database for each case, while the window and its list of shown boxes carry on
        // through the loop.
        TestDatabase db(Server::Sqlite, c.rows);
        verified(db, output);
        // Counted after the verification, so that the run must add exactly one box whatever the
        // earlier steps have shown.
        const std::size_t before = boxes.shown().size();
        boxes.answer(MessageBoxAnswer::Ok);
        extract();
        ASSERT_EQ(boxes.shown().size(), before + 1) << "no closing question";
        EXPECT_EQ(boxes.shown().back(), extractionFailed(c.reason));
        // Only the last write is compared, so the check holds at whatever stage of the run the
        // case fails.
        EXPECT_EQ(takePanelWrites().back(), (std::pair{3, QStringLiteral("Not saved: ") + output}));
        EXPECT_FALSE(extractEnabled());
        EXPECT_EQ(fileBytes(output), previous);
        EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"out.txt"});
    }
}

} // namespace
