/*
 * Drives the settings window through its named controls and checks what it shows, stores and asks.
 * A typical test seeds the test's own store, opens a window, waits until its password read has
 * ended, works the controls and clicks a button, then compares the fields, the stored data and the
 * recorded message boxes. One store serves all windows of a test, so a second window shows what
 * the first one really saved. Answers to message boxes have to be given before the click that
 * brings the box up. Typing by key needs the window shown and active first.
 */
#include "PanelStatusBar.h"
#include "WindowTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// The percent names are literal text here: the tests expect the window to show them unexpanded.
// Both a first start and Load Defaults are compared with this one string.
const QString templateText = QStringLiteral("%QJpath%%QJBATCHpath% /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory%");

// Only the folder needs converting, since Qt returns it with forward slashes on every platform. A
// program in /opt/app gives /opt/app/clfy2qvr.txt on Linux.
QString programDirectoryFile()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator() +
           QStringLiteral("clfy2qvr.txt");
}

// The named control a focus widget belongs to (a drop-down's edit part).
const QWidget* controlOf(const QWidget* widget)
{
    // Climbs until a widget has an object name, so the nameless edit inside "cboOwner" leads to
    // "cboOwner" itself. A null widget, or a chain without any name, gives null.
    while (widget != nullptr && widget->objectName().isEmpty()) {
        widget = widget->parentWidget();
    }
    return widget;
}

// What the window's ten fields show.
struct Fields {
    // The member order is also the order of the positional initialisers in fields(), firstStart()
    // and the tests. Many neighbours are strings, so a swap would still compile.
    QString DSN, UID, PWD, owner, DBAlias, outputFile, commandLine, QVRDirectory;
    bool userTables;
    QString dbType;
    // The same drop-down as dbType, by position. -1 means that no entry is selected, which the
    // text alone shows only as an empty string.
    int dbTypeIndex;

    // Compares every member, so a new one is taken into the comparison by itself. PrintTo has to
    // be extended by hand.
    friend bool operator==(const Fields&, const Fields&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Fields. Without it a failed comparison would print raw bytes instead of the field values.
void PrintTo(const Fields& f, std::ostream* out)
{
    *out << "DSN " << f.DSN.toStdString() << ", UID " << f.UID.toStdString() << ", PWD " << f.PWD.toStdString()
         << ", owner " << f.owner.toStdString() << ", alias " << f.DBAlias.toStdString() << ", output "
         << f.outputFile.toStdString() << ", command line " << f.commandLine.toStdString() << ", QVR "
         << f.QVRDirectory.toStdString() << ", user tables " << f.userTables << ", type " << f.dbType.toStdString()
         << " (" << f.dbTypeIndex << ')';
}

// Compared as a whole with the recorded request, so a change of wording, title, icon or buttons
// fails both Load Defaults tests.
const MessageBoxRequest defaultsQuestion{QStringLiteral("Overwrite values with default?"), QStringLiteral("Defaults:"),
                                         MessageBoxIcon::Question, MessageBoxButtons::YesNo, MessageBoxAnswer::Yes};

class SettingsWindowTest : public WindowTest {
protected:
    // Reads the live controls at each call, so a result kept in a variable is a snapshot that
    // later edits do not touch. The command line comes with LF breaks, whatever the store holds,
    // because toPlainText() returns them that way.
    Fields fields() const
    {
        return Fields{control<QLineEdit>("txtDSN")->text(),
                      control<QLineEdit>("txtUID")->text(),
                      control<QLineEdit>("txtPWD")->text(),
                      control<QComboBox>("cboOwner")->currentText(),
                      control<QLineEdit>("txtDBAlias")->text(),
                      control<QLineEdit>("txtOutputFile")->text(),
                      control<QPlainTextEdit>("txtCommandLine")->toPlainText(),
                      control<QLineEdit>("txtQVRDirectory")->text(),
                      control<QCheckBox>("chkUserTables")->isChecked(),
                      control<QComboBox>("cboDBType")->currentText(),
                      control<QComboBox>("cboDBType")->currentIndex()};
    }

    // Replaces a field's text the way the user does.
    void type(const char* name, const QString& text)
    {
        // Focus takes effect only in an active window, which is why callers run showActive()
        // first.
        control<QWidget>(name)->setFocus();
        // For an editable drop-down the keys have to go to its inner edit, not to the named
        // control, so the target is whatever really got the focus.
        QWidget* field = QApplication::focusWidget();
        // Stops before keys reach a wrong widget. A failed ASSERT leaves only type(), and the
        // calling test goes on.
        ASSERT_EQ(controlOf(field), control<QWidget>(name));
        // Select all and delete first, so that the new text replaces the old one and an empty text
        // leaves the field empty.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // A new window whose read of the saved password has ended.
    frmMain& openLoadedWindow()
    {
        // The wait runs the event loop, so that the keyring's answer can arrive, for at most 30
        // seconds. EXPECT is used because ASSERT cannot stand in a function that returns a value;
        // after a timeout the test goes on with a failure recorded.
        openWindow();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->passwordLoading(); }, 30000))
            << "the keyring did not answer";
        return *window;
    }

    // The values are positional: DSN, UID, PWD and owner are empty, the user tables box is ticked,
    // and no database type is selected, hence the empty text with index -1.
    Fields firstStart() const
    {
        return Fields{{},
                      {},
                      {},
                      {},
                      QStringLiteral("Clarify"),
                      programDirectoryFile(),
                      templateText,
                      QStringLiteral("QVRDIRECTORY"),
                      true,
                      {},
                      -1};
    }
};

TEST_F(SettingsWindowTest, FirstStartOnAnEmptyStoreShowsTheDefaults)
{
    // Nothing is put into the store beforehand, so every value shown has to come from the window's
    // own defaults.
    openLoadedWindow();
    EXPECT_EQ(fields(), firstStart());
}

TEST_F(SettingsWindowTest, EverySavedFieldComesBackInANewWindow)
{
    // Each value entered below differs from its first-start value. A field that was not saved
    // would come back as its default and fail the comparison.
    openLoadedWindow();
    showActive();
    type("txtDSN", QStringLiteral("CRM_PROD"));
    type("txtUID", QStringLiteral("archiver"));
    // A space, a semicolon, both kinds of quotes and a percent sign, so that quoting or escaping
    // which is not undone on the way back shows up.
    type("txtPWD", QStringLiteral("p@ss w0rd;\"'%"));
    type("cboOwner", QStringLiteral("SA_OWNER"));
    type("txtDBAlias", QStringLiteral("ALIAS2"));
    type("txtOutputFile", QStringLiteral("/tmp/out put.txt"));
    // Typed step by step because the break between the two lines has to come from a real Return
    // key. The first key typed replaces the selected text, so no Delete is needed.
    auto* commandLine = control<QPlainTextEdit>("txtCommandLine");
    commandLine->setFocus();
    QTest::keyClick(commandLine, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(commandLine, QStringLiteral("run.exe /a"));
    QTest::keyClick(commandLine, Qt::Key_Return);
    QTest::keyClicks(commandLine, QStringLiteral("  \"%OutputFile%\""));
    type("txtQVRDirectory", QStringLiteral("D:\\QVR"));
    control<QCheckBox>("chkUserTables")->setChecked(false);
    control<QComboBox>("cboDBType")->setCurrentIndex(1);
    // Taken before the save, so that it holds what the user saw and not what the save made of it.
    // The next check makes sure that the typing itself worked, leading spaces included.
    const Fields saved = fields();
    ASSERT_EQ(saved.commandLine, QStringLiteral("run.exe /a\n  \"%OutputFile%\""));

    click("cmdSaveSettings");
    EXPECT_TRUE(boxes.shown().empty()) << "a successful save says nothing";
    closeWindow();

    openLoadedWindow();
    EXPECT_EQ(fields(), saved);
    // The secret is an optional, so a missing keyring entry fails here as well as a wrong one.
    EXPECT_EQ(store.keyringSecret(), saved.PWD);
}

// The command line's line breaks: CR LF for what the user types, as a
// Windows text box holds them; a stored text goes back exactly as stored.
TEST_F(SettingsWindowTest, AStoredCommandLineIsSavedBackExactly)
{
    // CR LF, a bare LF, a lone CR next to a CR LF, and characters that a text edit changes:
    // toPlainText() turns a no-break space into a space and U+2029 into LF. Saving the control's
    // text would therefore alter some of these, and the equality below holds only if the untouched
    // text goes back as it was stored.
    const QString stored[] = {QStringLiteral("run.exe /a\r\n  \"%OutputFile%\""), QStringLiteral("run.exe /a\nQVR=x"),
                              QStringLiteral("one\rtwo\r\n"), QStringLiteral("non\u00a0breaking\u2029space\t")};
    for (const QString& text : stored) {
        SCOPED_TRACE(text.toStdString());
        // Written before the window opens, as the window loads its fields from the store then.
        store.setKey(QStringLiteral("Command Line"), text);
        openLoadedWindow();
        click("cmdSaveSettings");
        EXPECT_EQ(store.key(QStringLiteral("Command Line")), text);
    }
}

TEST_F(SettingsWindowTest, AnEditedCommandLineIsSavedWithCrLfLineBreaks)
{
    // Starts with a bare LF, so the test can tell a text kept as stored from one that was
    // rewritten after an edit.
    store.setKey(QStringLiteral("Command Line"), QStringLiteral("run.exe /a\nQVR=x"));
    openLoadedWindow();
    showActive();
    auto* commandLine = control<QPlainTextEdit>("txtCommandLine");
    commandLine->setFocus();
    // Moves to the end of the whole text, so that the typing appends a third line and leaves the
    // first two alone.
    QTest::keyClick(commandLine, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(commandLine, Qt::Key_Return);
    QTest::keyClicks(commandLine, QStringLiteral("/quiet"));
    click("cmdSaveSettings");
    // One edit converts the whole text, not just the new line: the old break "\n" before QVR=x is
    // now "\r\n" too.
    EXPECT_EQ(store.key(QStringLiteral("Command Line")), QStringLiteral("run.exe /a\r\nQVR=x\r\n/quiet"));

    // Loaded again, the control shows both CR LF breaks as single LFs, so no CR leaks into the
    // visible text.
    openLoadedWindow();
    EXPECT_EQ(control<QPlainTextEdit>("txtCommandLine")->toPlainText(), QStringLiteral("run.exe /a\nQVR=x\n/quiet"));
}

TEST_F(SettingsWindowTest, FieldsSavedEmptyComeBackEmpty)
{
    openLoadedWindow();
    // These and the command line are the text fields with a non-empty default. A save that dropped
    // empty values would bring "Clarify" and the others back in the next window.
    for (const char* name : {"txtDBAlias", "txtOutputFile", "txtQVRDirectory"}) {
        control<QLineEdit>(name)->clear();
    }
    control<QPlainTextEdit>("txtCommandLine")->clear();
    click("cmdSaveSettings");
    closeWindow();

    openLoadedWindow();
    // Starting from the defaults also checks that clearing four fields left the other six as they
    // were.
    Fields expected = firstStart();
    expected.DBAlias.clear();
    expected.outputFile.clear();
    expected.QVRDirectory.clear();
    expected.commandLine.clear();
    EXPECT_EQ(fields(), expected);
}

TEST_F(SettingsWindowTest, DbTypeSelectsItsEntry)
{
    // Stored numbers are positions in the list. "-1" selects nothing, and so does "7", which lies
    // beyond the entries; neither falls back to the first one, so the text stays empty.
    const struct {
        const char* stored;
        int index;
        const char* shown;
    } cases[] = {{"-1", -1, ""}, {"0", 0, "Oracle"}, {"1", 1, "MS SQL"}, {"7", -1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        store.setKey(QStringLiteral("DB Type"), QString::fromLatin1(c.stored));
        openLoadedWindow();
        EXPECT_EQ(control<QComboBox>("cboDBType")->currentIndex(), c.index);
        EXPECT_EQ(control<QComboBox>("cboDBType")->currentText(), QString::fromLatin1(c.shown));
    }
}

TEST_F(SettingsWindowTest, APlainPasswordFillsThePasswordFieldAndASaveMovesItToTheKeyring)
{
    // Puts the password into the settings file as plain text, with no keyring entry beside it.
    store.setKey(QStringLiteral("PWD"), QStringLiteral("legacy-pw"));
    openLoadedWindow();
    EXPECT_EQ(control<QLineEdit>("txtPWD")->text(), QStringLiteral("legacy-pw"));

    click("cmdSaveSettings");
    EXPECT_FALSE(store.hasKey(QStringLiteral("PWD")));
    // Looks at the raw bytes, so a copy left under another key would be found as well.
    EXPECT_FALSE(store.fileBytes().contains("legacy-pw"));
    EXPECT_EQ(store.keyringSecret(), QStringLiteral("legacy-pw"));
}

// The keyring answers while the window is open: a password typed before
// that is kept, and it is the one saved.
TEST_F(SettingsWindowTest, APasswordTypedBeforeTheKeyringAnsweredIsKeptAndSaved)
{
    store.setKeyringSecret(QStringLiteral("stored-pw"));
    // Not openLoadedWindow(), since the test has to act while the password is still being read.
    openWindow();
    // If the answer were already there, the typing below would come after it and the test would
    // prove nothing about the order.
    ASSERT_TRUE(window->passwordLoading());
    control<QLineEdit>("txtPWD")->setText(QStringLiteral("typed-pw"));
    // Only now has the answer "stored-pw" arrived; the field must still show what was typed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->passwordLoading(); }, 30000));
    EXPECT_EQ(control<QLineEdit>("txtPWD")->text(), QStringLiteral("typed-pw"));
    click("cmdSaveSettings");
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(store.keyringSecret(), QStringLiteral("typed-pw"));
}

TEST_F(SettingsWindowTest, TheKeyringsPasswordBeatsAPlainOne)
{
    // Both places hold a password, with different texts, so the field shows which one was taken.
    store.setKey(QStringLiteral("PWD"), QStringLiteral("legacy-pw"));
    store.setKeyringSecret(QStringLiteral("stored-pw"));
    openLoadedWindow();
    EXPECT_EQ(control<QLineEdit>("txtPWD")->text(), QStringLiteral("stored-pw"));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SettingsWindowTest, LoadDefaultsAnsweredYesSetsSixFieldsAndKeepsTheOthers)
{
    // Positional like Fields, with the database type as an index only: 0 is Oracle. The user
    // tables flag is false, the opposite of its first-start value, so a wrongly reset flag would
    // show.
    Settings stored{"MYDSN", "me", "pw", "dbo", "ALIAS", "out.txt", "cmd", "QVR", false, 0};
    ASSERT_TRUE(store.store().save(stored).settingsWritten);
    // Taken after the save and before the window opens, so a write by either the opening or Load
    // Defaults would change the comparison.
    const QByteArray storedBytes = store.fileBytes();
    openLoadedWindow();
    // Marks panel 2, to show that Load Defaults sets panel 1 and leaves this one alone.
    control<PanelStatusBar>("StatusBar1")->setPanelText(2, QStringLiteral("step"));
    boxes.answer(MessageBoxAnswer::Yes);

    click("cmdDefaults");

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().front(), defaultsQuestion);
    // DSN, UID, alias, output file, command line and QVR directory change; password, owner, user
    // tables and type keep their stored values. The alias becomes "CLARIFY" in capitals, while a
    // first start shows "Clarify".
    const Fields expected{QStringLiteral("Clarify"),
                          QStringLiteral("sa"),
                          QStringLiteral("pw"),
                          QStringLiteral("dbo"),
                          QStringLiteral("CLARIFY"),
                          programDirectoryFile(),
                          templateText,
                          QStringLiteral("QVRDIRECTORY"),
                          false,
                          QStringLiteral("Oracle"),
                          0};
    EXPECT_EQ(fields(), expected);
    EXPECT_EQ(store.fileBytes(), storedBytes) << "Load Defaults does not write the store";
    const auto* statusBar = control<PanelStatusBar>("StatusBar1");
    EXPECT_EQ(statusBar->panelText(1), QStringLiteral("Ready..."));
    EXPECT_EQ(statusBar->panelText(2), QStringLiteral("step"));

    closeWindow(); // without saving
    openLoadedWindow();
    // The stored values are back, so the defaults lived only in the closed window.
    EXPECT_EQ(fields().DSN, QStringLiteral("MYDSN"));
    EXPECT_EQ(fields().DBAlias, QStringLiteral("ALIAS"));
}

TEST_F(SettingsWindowTest, LoadDefaultsAnsweredNoChangesNothing)
{
    openLoadedWindow();
    // Differs from the default "Clarify", so applying the defaults despite a No would be seen.
    control<QLineEdit>("txtDSN")->setText(QStringLiteral("KEEP"));
    const Fields before = fields();
    boxes.answer(MessageBoxAnswer::No);
    click("cmdDefaults");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().front(), defaultsQuestion);
    EXPECT_EQ(fields(), before);
}

TEST_F(SettingsWindowTest, TheRealQuestionBoxAsksAndItsDefaultButtonIsYes)
{
    // Each pass sets the DSN to KEEP first. Enter must turn it into "Clarify", the effect of Yes,
    // and No must leave it.
    const struct {
        bool pressEnter; // else click No
        QString expectedDSN;
    } cases[] = {{true, QStringLiteral("Clarify")}, {false, QStringLiteral("KEEP")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressEnter ? "Enter" : "No");
        openWindowWithRealBoxes();
        showActive();
        control<QLineEdit>("txtDSN")->setText(QStringLiteral("KEEP"));
        // Has to exist before the click: the box is modal, so click() returns only after the
        // handler has closed it.
        ModalBoxHandler handler([&](QMessageBox& box) {
            if (c.pressEnter) {
                // Sent to the box and not to a button, so it is the default button that gets
                // pressed.
                QTest::keyClick(&box, Qt::Key_Return);
            } else {
                QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
            }
        });
        click("cmdDefaults");
        ASSERT_TRUE(handler.fired()) << "no message box came up";
        const RealBox& box = handler.shown();
        EXPECT_EQ(box.prompt, QStringLiteral("Overwrite values with default?"));
        EXPECT_EQ(box.title, QStringLiteral("Defaults:"));
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
        EXPECT_EQ(box.parent, window.get());
        EXPECT_EQ(control<QLineEdit>("txtDSN")->text(), c.expectedDSN);
        closeWindow();
    }
}

TEST_F(SettingsWindowTest, AStoreThatCannotBeWrittenIsReportedAndTheFieldsStay)
{
    openLoadedWindow();
    control<QLineEdit>("txtDSN")->setText(QStringLiteral("UNSAVED"));
    // A folder in place of the settings file makes writing that file impossible. It is created
    // after the window has loaded, so only the save meets it.
    ASSERT_TRUE(QDir().mkpath(store.location()));
    boxes.answer(MessageBoxAnswer::Ok);
    click("cmdSaveSettings");
    // Removed before the first ASSERT can end the test, because the store's own cleanup removes a
    // file and would leave a folder behind.
    QDir(store.location()).removeRecursively();

    ASSERT_EQ(boxes.shown().size(), 1u);
    const MessageBoxRequest& box = boxes.shown().front();
    EXPECT_EQ(box.title, QStringLiteral("Error saving settings:"));
    EXPECT_EQ(box.icon, MessageBoxIcon::Critical);
    EXPECT_EQ(box.buttons, MessageBoxButtons::Ok);
    EXPECT_TRUE(box.prompt.contains(store.location())) << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.contains(QStringLiteral("\r\n")));
    // Equal counts mean that no LF stands without its CR: "a\r\nb\nc" would give 2 against 1.
    EXPECT_EQ(box.prompt.count(QLatin1Char('\n')), box.prompt.count(QStringLiteral("\r\n"))) << "CR LF breaks";
    EXPECT_EQ(control<QLineEdit>("txtDSN")->text(), QStringLiteral("UNSAVED"));
}

} // namespace
