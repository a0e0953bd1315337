/*
 * Checks what verifying a database connection does to the run window, mostly against real SQLite
 * and PostgreSQL databases. A test fills in the entries, calls verify() and compares the visible
 * results: message boxes, the sequence of status bar writes, the focus and whether extraction is
 * enabled. It also looks at the engine the window holds and at the global connect string, which
 * show whether a connection was tried at all. Several tests begin with a good verification, so
 * that leftovers of it would be noticed, and discard the writes of that preparation first.
 */
#include "CData.h"
#include "COrder.h"
#include "Module1.h"
#include "PanelStatusBar.h"
#include "RunWindowTest.h"
#include "SqlStateText.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace {

using Writes = std::vector<std::pair<int, QString>>;

QString connectedTo(const QString& dsn)
{
    return QStringLiteral("Connected to: '") + dsn + QLatin1Char('\'');
}

// The panel writes of a verification that got past its checks.
Writes verificationWrites(const QString& outcome)
{
    // Each pair is a panel number and its new text, in the order of writing: panels 2, 1 and 3 are
    // cleared, then panel 1 shows the attempt and its outcome. Numbers start at 1 here, while
    // panels()[0] is panel 1.
    return {{2, {}}, {1, {}}, {3, {}}, {1, QStringLiteral("Connecting...")}, {1, outcome}};
}

const MessageBoxRequest selectType =
    okBox(QStringLiteral("You must select a Database Type"), QStringLiteral("Relvanta"), MessageBoxIcon::Information);

class VerifyTest : public RunWindowTest {
protected:
    // A good verification of `db`, with run texts in panels 2 and 3 after it.
    void verifiedWithRunTexts(const TestDatabase& db)
    {
        verified(db, path(QStringLiteral("out.txt")));
        StatusBar()->setPanelText(2, QStringLiteral("Finished Extraction..."));
        StatusBar()->setPanelText(3, QStringLiteral("Saved to: x"));
        // Drops the writes made so far, so that the next call returns only those of the
        // verification under test.
        takePanelWrites();
    }
    PanelStatusBar* StatusBar() const { return control<PanelStatusBar>("StatusBar1"); }
};

TEST_F(VerifyTest, NoDatabaseTypeSaysSoAndChangesNothingElse)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    openActiveWindow();
    verifiedWithRunTexts(db);
    // Held to compare identity afterwards: the same pointer means that no new engine was made.
    const std::shared_ptr<COrder> engine = window->engine();
    const std::string connectString = Module1::strConnectString;
    const QStringList before = panels();

    // Whatever the data source name is, the missing type is reported first. An empty name with a
    // type chosen would give "Connection Failed..." and no box.
    for (const QString& dsn : {QString(), QStringLiteral("   "), QStringLiteral("Elsewhere")}) {
        SCOPED_TRACE(dsn.toStdString());
        control<QLineEdit>("txtDSN")->setText(dsn);
        control<QComboBox>("cboDBType")->setCurrentIndex(-1);
        boxes.answer(MessageBoxAnswer::Ok);
        verify();

        ASSERT_FALSE(boxes.shown().empty());
        // The recorded boxes add up over the passes, so the newest one is at the back; three
        // passes end with three boxes.
        EXPECT_EQ(boxes.shown().back(), selectType);
        EXPECT_TRUE(takePanelWrites().empty());
        EXPECT_EQ(panels(), before);
        EXPECT_TRUE(extractEnabled());
        EXPECT_EQ(window->engine(), engine);
        EXPECT_EQ(Module1::strConnectString, connectString);
    }
    EXPECT_EQ(boxes.shown().size(), 3u);
}

TEST_F(VerifyTest, TheRealTypeBoxHasTheProgramsTitle)
{
    // A fresh window has no database type selected, so verify() brings up the box without further
    // entries.
    openWindowWithRealBoxes();
    showActive();
    ModalBoxHandler handler([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    verify();
    ASSERT_TRUE(handler.fired()) << "no message box came up";
    EXPECT_EQ(handler.shown().prompt, selectType.prompt);
    EXPECT_EQ(handler.shown().title, QStringLiteral("Relvanta"));
    EXPECT_EQ(handler.shown().icon, QMessageBox::Information);
    EXPECT_EQ(handler.shown().buttons, QMessageBox::Ok);
    EXPECT_EQ(handler.shown().parent, window.get());
}

TEST_F(VerifyTest, AnEmptyDataSourceNameFailsWithoutAnAttempt)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    openActiveWindow();
    verifiedWithRunTexts(db);
    const std::shared_ptr<COrder> engine = window->engine();
    const std::string connectString = Module1::strConnectString;

    control<QLineEdit>("txtDSN")->clear();
    verify();

    EXPECT_TRUE(boxes.shown().empty());
    // A single write: the panels are not cleared and "Connecting..." never appears, so panels 2
    // and 3 keep their run texts.
    EXPECT_EQ(takePanelWrites(), (Writes{{1, QStringLiteral("Connection Failed...")}}));
    EXPECT_EQ(panels(), (QStringList{QStringLiteral("Connection Failed..."), QStringLiteral("Finished Extraction..."),
                                     QStringLiteral("Saved to: x")}));
    // Extraction is switched off although the engine and the connect string of the good
    // verification are both kept.
    EXPECT_FALSE(extractEnabled());
    EXPECT_EQ(window->engine(), engine);
    EXPECT_EQ(Module1::strConnectString, connectString);
}

TEST_F(VerifyTest, ADataSourceNameOfSpacesIsTriedAsItIs)
{
    openActiveWindow();
    Entries entries;
    // Three spaces are not trimmed to an empty name, so this goes past the check and ends in a
    // real attempt that fails.
    entries.DSN = QStringLiteral("   ");
    entries.dbType = QStringLiteral("MS SQL");
    enter(entries);
    boxes.answer(MessageBoxAnswer::Ok);
    verify();

    EXPECT_EQ(Module1::strConnectString, "   ");
    ASSERT_EQ(boxes.shown().size(), 1u) << "the table list's own attempt fails too";
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Error:"));
    EXPECT_EQ(takePanelWrites(), verificationWrites(QStringLiteral("Connection Failed...")));
    EXPECT_FALSE(extractEnabled());
    // A failed attempt still leaves an engine behind, with its connection closed. Callers cannot
    // take a non-null engine as a sign of success.
    ASSERT_TRUE(window->engine());
    EXPECT_FALSE(window->engine()->objData().isOpen());
}

class GoodVerificationTest : public VerifyTest, public ::testing::WithParamInterface<Server> { };

TEST_P(GoodVerificationTest, ConnectsClearsTheRunTextsAndMovesTheFocus)
{
    RELVANTA_REQUIRE_SERVER(GetParam());
    TestDatabase db(GetParam(), workedExampleRows());
    openActiveWindow();
    const Entries entries = db.entries(path(QStringLiteral("out.txt")));
    enter(entries);
    StatusBar()->setPanelText(2, QStringLiteral("Finished Extraction..."));
    StatusBar()->setPanelText(3, QStringLiteral("Saved to: x"));
    takePanelWrites();
    // Starts the focus away from cmdExtract, so that finding it there afterwards shows a move.
    control<QLineEdit>("txtDSN")->setFocus();

    verify();

    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(takePanelWrites(), verificationWrites(connectedTo(entries.DSN)));
    EXPECT_EQ(panels(), (QStringList{connectedTo(entries.DSN), {}, {}}));
    EXPECT_TRUE(extractEnabled());
    EXPECT_EQ(focusName(), QStringLiteral("cmdExtract"));
    ASSERT_TRUE(window->engine());
    EXPECT_TRUE(window->engine()->objData().isOpen());
    EXPECT_EQ(window->engine()->strOwner(), "sa");
    // The catalogue names are expected in lower case from SQLite and in upper case from
    // PostgreSQL. The vectors are compared in order, so the list has to be complete and sorted
    // this way.
    const std::vector<std::string> tables =
        GetParam() == Server::Sqlite
            ? std::vector<std::string>{"table_note", "table_order", "table_parcel", "table_tag"}
            : std::vector<std::string>{"TABLE_NOTE", "TABLE_ORDER", "TABLE_PARCEL", "TABLE_TAG"};
    EXPECT_EQ(window->engine()->colTables(), tables);
}

// The server's name becomes part of the test name, so it has to be unique and made of characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Servers, GoodVerificationTest, ::testing::Values(Server::Sqlite, Server::Postgres),
                         [](const auto& row) { return std::string(serverName(row.param)); });

TEST_F(VerifyTest, AWrongPasswordAfterAGoodVerificationReplacesTheEngine)
{
    RELVANTA_REQUIRE_POSTGRES();
    TestDatabase db(Server::Postgres, workedExampleRows());
    openActiveWindow();
    Entries entries = db.entries(path(QStringLiteral("out.txt")));
    enter(entries);
    verify();
    ASSERT_TRUE(extractEnabled());
    // A weak pointer, because a shared one would keep the old engine alive and expired() below
    // could never become true.
    std::weak_ptr<COrder> good = window->engine();
    takePanelWrites();

    const QString wrong = QStringLiteral("not-") + entries.PWD;
    control<QLineEdit>("txtPWD")->setText(wrong);
    QString panelDuringBox;
    // Runs while the box is up. It finds "Connecting..." in panel 1, so the error is reported
    // before the outcome is written.
    boxes.whileShown([&](const MessageBoxRequest&) { panelDuringBox = panels()[0]; });
    boxes.answer(MessageBoxAnswer::Ok);
    verify();

    ASSERT_EQ(boxes.shown().size(), 1u);
    const MessageBoxRequest& box = boxes.shown()[0];
    EXPECT_EQ(box.title, QStringLiteral("Error:"));
    EXPECT_EQ(box.icon, MessageBoxIcon::Information);
    EXPECT_EQ(box.buttons, MessageBoxButtons::Ok);
    EXPECT_FALSE(box.prompt.isEmpty());
    // The wrong password includes the right one after "not-"; the text shown to the user must not
    // repeat what was entered.
    EXPECT_FALSE(box.prompt.contains(wrong));
    EXPECT_EQ(panelDuringBox, QStringLiteral("Connecting..."));
    EXPECT_EQ(takePanelWrites(), verificationWrites(QStringLiteral("Connection Failed...")));
    EXPECT_FALSE(extractEnabled());
    EXPECT_EQ(focusName(), QStringLiteral("cmdVerify")) << "the focus stays where the click left it";
    ASSERT_TRUE(window->engine());
    EXPECT_FALSE(window->engine()->objData().isOpen());
    EXPECT_TRUE(window->engine()->colTables().empty());
    EXPECT_TRUE(good.expired()) << "the replaced engine, and with it its connection, is released";
}

// The "Error:" box keeps the generic text of the SQLSTATE's class; its
// details hold what relvanta-extract prints: the SQLSTATE and the driver's
// own words, the password masked.
TEST_F(VerifyTest, TheErrorBoxShowsTheDriversWordsBehindShowDetails)
{
    RELVANTA_REQUIRE_POSTGRES();
    const TestDatabase sqlite(Server::Sqlite, workedExampleRows());
    const TestDatabase postgres(Server::Postgres, workedExampleRows());
    struct Case {
        const char* what;
        // A reference, so both databases are declared before the cases and outlive them. Each pass
        // starts from that database's good entries and spoils one of them through change.
        const TestDatabase& db;
        std::function<void(Entries&)> change;
        QString sqlState;
        QString driverSays;
    };
    const Case cases[] = {
        {"an unknown data source", sqlite, [](Entries& e) { e.DSN = QStringLiteral("NoSuchSource"); },
         QStringLiteral("IM002"), QStringLiteral("Data source name not found")},
        {"a catalogue of another database type", sqlite, [](Entries& e) { e.dbType = QStringLiteral("Oracle"); },
         QStringLiteral("HY000"), QStringLiteral("ALL_OBJECTS")},
        // The password is the user name, so the driver's message quotes it.
        {"a wrong password", postgres, [](Entries& e) { e.PWD = e.UID; }, QStringLiteral("08001"),
         QStringLiteral("password authentication failed for user \"********\"")},
    };
    openActiveWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries entries = c.db.entries(path(QStringLiteral("out.txt")));
        c.change(entries);
        enter(entries);
        boxes.answer(MessageBoxAnswer::Ok);
        // Boxes of earlier passes stay recorded, so each pass checks for exactly one more than
        // before.
        const std::size_t before = boxes.shown().size();
        verify();

        ASSERT_EQ(boxes.shown().size(), before + 1);
        const MessageBoxRequest& box = boxes.shown().back();
        EXPECT_EQ(box.title, QStringLiteral("Error:"));
        // The prompt depends on the SQLSTATE alone, while the details begin with the state itself,
        // for example "IM002: ", followed by the driver's text.
        EXPECT_EQ(box.prompt, QString::fromStdString(sqlStateText(c.sqlState.toStdString())));
        EXPECT_TRUE(box.details.startsWith(c.sqlState + QStringLiteral(": "))) << box.details.toStdString();
        EXPECT_TRUE(box.details.contains(c.driverSays)) << box.details.toStdString();
        // Every string contains the empty string, so without this condition an entry without a
        // password would fail the check.
        if (!entries.PWD.isEmpty()) {
            EXPECT_FALSE(box.details.contains(entries.PWD)) << box.details.toStdString();
        }
    }
}

TEST_F(VerifyTest, TheRealErrorBoxHasShowDetails)
{
    openActiveWindow(true);
    Entries entries;
    entries.DSN = QStringLiteral("NoSuchSource");
    entries.dbType = QStringLiteral("MS SQL");
    enter(entries);
    QString details;
    // The details are read while the box is open, and Escape then closes it so that verify() can
    // return.
    ModalBoxHandler handler([&](QMessageBox& box) {
        details = box.detailedText();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    verify();
    ASSERT_TRUE(handler.fired()) << "no message box came up";
    EXPECT_EQ(handler.shown().title, QStringLiteral("Error:"));
    EXPECT_TRUE(details.startsWith(QStringLiteral("IM002: "))) << details.toStdString();
    EXPECT_EQ(panels()[0], QStringLiteral("Connection Failed..."));
}

class WrongTypeTest : public VerifyTest, public ::testing::WithParamInterface<Server> { };

// The connection and the table list fail separately. The data source is reachable, so the window
// connects and enables extraction, but the catalogue query of the wrong type fails, which gives
// one box and an empty table list.
TEST_P(WrongTypeTest, ShowsTheTableListErrorYetConnects)
{
    RELVANTA_REQUIRE_SERVER(GetParam());
    TestDatabase db(GetParam(), workedExampleRows());
    openActiveWindow();
    Entries entries = db.entries(path(QStringLiteral("out.txt")));
    // Picks a type whose catalogue the server does not have: Oracle for SQLite, MS SQL for
    // PostgreSQL.
    entries.dbType = GetParam() == Server::Sqlite ? QStringLiteral("Oracle") : QStringLiteral("MS SQL");
    enter(entries);
    boxes.answer(MessageBoxAnswer::Ok);
    verify();

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Error:"));
    EXPECT_EQ(boxes.shown()[0].icon, MessageBoxIcon::Information);
    // The outcome is still "Connected to:", the same writes as after a good verification, in spite
    // of the error box.
    EXPECT_EQ(takePanelWrites(), verificationWrites(connectedTo(entries.DSN)));
    EXPECT_TRUE(extractEnabled());
    EXPECT_TRUE(window->engine()->colTables().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, WrongTypeTest, ::testing::Values(Server::Sqlite, Server::Postgres),
                         [](const auto& row) { return std::string(serverName(row.param)); });

} // namespace
