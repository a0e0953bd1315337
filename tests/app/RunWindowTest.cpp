/*
 * Helpers and a fixture for tests that run the main window from its entries to the closing boxes.
 * A test builds a database from dictionary rows, has its entries typed into the window and
 * verified, then extracts and compares the boxes shown and the file written with the expected
 * values built here. Programs the window would launch are replaced by recorders in temporary
 * folders, found through changed environment variables or settings and read back afterwards. Those
 * replacements must be set up before the window looks for them, and environment changes last as
 * long as the object that made them.
 */
#include "RunWindowTest.h"

#include "FixtureText.h"
#include "PanelStatusBar.h"
#include "SqliteDatabase.h"

#include "../platform/WaitForFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

namespace {

const QString crlf = QStringLiteral("\r\n");

} // namespace

// A relation appears once from either side, so order2parcel under 10 is matched by parcel2order
// under 11. Two things are left open on purpose of the data: parcel2log leads to a log that is in
// neither the name map nor the table list, and no link table is listed for order2tag / tag2order.
// The numbers 7 and 3 in that pair's rows make the names a report looks for, mtm_order7_tag3 and
// mtm_tag3_order7.
DictionaryRows workedExampleRows(const std::string& schema)
{
    DictionaryRows rows;
    rows.nameMap = {{"10", "order"}, {"11", "parcel"}, {"12", "note"}, {"13", "tag"}};
    rows.relations = {
        {"10", "order2parcel", "1", "parcel", "0", "parcel2order"},
        {"10", "order2note", "1", "note", "0", "note2order", "1", "note_lowid", "note_type"},
        {"10", "order2tag", "5", "tag", "7", "tag2order"},
        {"11", "parcel2order", "3", "order", "0", "order2parcel"},
        {"11", "parcel2log", "0", "log", "0", "log2parcel"},
        {"12", "note2order", "3", "order", "0", "order2note", "1", "note_lowid", "note_type"},
        {"13", "tag2order", "5", "order", "3", "order2tag"},
    };
    rows.tables = {"table_note", "table_order", "table_parcel", "table_tag"};
    rows.schema = schema;
    return rows;
}

QByteArray fixtureBytes(const char* name)
{
    return QByteArray::fromStdString(fixtureText(name));
}

// Upper-cases what follows the key head and leaves the head itself, with its lower-case "sa",
// alone. Splitting at the line feed keeps a carriage return at the end of its piece, where
// upper-casing does not touch it.
QByteArray workedExampleWithUpperCaseKeys()
{
    const QByteArray golden = fixtureBytes("worked-example.txt");
    const QByteArray keyHead = "CREATE PK SALESDB.sa.";
    QByteArray result;
    for (const QByteArray& line : golden.split('\n')) {
        result += line.startsWith(keyHead) ? keyHead + line.mid(keyHead.size()).toUpper() : line;
        result += '\n';
    }
    // The loop ends the last piece with a line feed too, one more than the fixture has: "a\nb\n"
    // splits into "a", "b" and "", which join to "a\nb\n\n".
    result.chop(1);
    return result;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

MessageBoxRequest okBox(const QString& prompt, const QString& title, MessageBoxIcon icon)
{
    return {prompt, title, icon, MessageBoxButtons::Ok, MessageBoxAnswer::Ok};
}

MessageBoxRequest closingQuestion()
{
    return {QStringLiteral("Finished exporting relationships and keys.") + crlf +
                QStringLiteral("Would you like to import to Vaultline?"),
            QStringLiteral("Finished:"), MessageBoxIcon::Question, MessageBoxButtons::YesNo, MessageBoxAnswer::Yes};
}

MessageBoxRequest launchingImport()
{
    return okBox(QStringLiteral("Relvanta is about to launch an QJ import command.") + crlf +
                     QStringLiteral("The command window will close when the import is complete in a few minutes."),
                 QStringLiteral("Launching Import:"), MessageBoxIcon::Information);
}

MessageBoxRequest fileSaved(const QString& outputFile)
{
    return okBox(QStringLiteral("Relationship and primary key import file") + crlf + QStringLiteral("saved to ") +
                     outputFile,
                 QStringLiteral("File Saved:"), MessageBoxIcon::Information);
}

MessageBoxRequest writeTestFailed(const QString& description)
{
    return okBox(QStringLiteral("Encountered the following error when trying to write schema file:") + crlf + crlf +
                     description,
                 QStringLiteral("Error writing file:"), MessageBoxIcon::Critical);
}

// A direct write takes precedence: with both flags true the box says the output is incomplete, not
// that the file was unchanged. `fileExisted` matters just when the output was not written
// directly.
MessageBoxRequest extractionFailed(const QString& description, bool fileExisted, bool writtenDirectly)
{
    return okBox(QStringLiteral("The schema extraction did not finish:") + crlf + crlf + description + crlf + crlf +
                     (writtenDirectly ? QStringLiteral("What was written there is incomplete and will not be imported.")
                      : fileExisted   ? QStringLiteral("The file was not changed.")
                                      : QStringLiteral("No file was written.")),
                 QStringLiteral("Error:"), MessageBoxIcon::Critical);
}

// Sees the application-wide override cursor, which is null when none is set, and not a cursor set
// on a single widget.
bool busyPointer()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// A zero-interval timer fires whenever the event loop is pumped, so `act` runs in the middle of
// whatever the window is waiting for. Returning false asks for another pass; returning true stops
// the timer and marks the work done. If nothing pumps events, `act` never runs.
DuringPump::DuringPump(std::function<bool()> act) : act_(std::move(act))
{
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        ++passes_;
        if (act_()) {
            timer_.stop();
            done_ = true;
        }
    });
    timer_.start(0);
}

StandInImporter::StandInImporter(const QString& relativePath) : program_(QDir(folder_.path()).filePath(relativePath))
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(program_).path()));
    EXPECT_TRUE(QFile::copy(QStringLiteral(RELVANTA_STANDIN_IMPORTER), program_)) << program_.toStdString();
}

// The importer is a process of its own, so its record is waited for. No record gives nullopt,
// while an empty record gives an empty list.
std::optional<QStringList> StandInImporter::received() const
{
    const auto text = waitForFile((program_ + QStringLiteral(".args")).toStdString());
    if (!text) {
        return std::nullopt;
    }
    QStringList lines = QString::fromStdString(*text).split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line's end
    return lines;
}

// Looks once without waiting, and counts a record still under its .partial name, so an importer
// caught in the middle of writing is noticed.
bool StandInImporter::ran() const
{
    return QFileInfo::exists(program_ + QStringLiteral(".args")) ||
           QFileInfo::exists(program_ + QStringLiteral(".args.partial"));
}

// A variable that was set but empty is remembered as such and comes back empty rather than unset.
// Objects for the same name must end in the reverse order of their making, or an older value is
// put back too late.
EnvironmentVariable::EnvironmentVariable(const char* name, const std::optional<QByteArray>& value) : name_(name)
{
    if (qEnvironmentVariableIsSet(name)) {
        previous_ = qgetenv(name);
    }
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

EnvironmentVariable::~EnvironmentVariable()
{
    if (previous_) {
        qputenv(name_, *previous_);
    } else {
        qunsetenv(name_);
    }
}

namespace {

// With an exit status the folder goes ahead of the existing PATH, so its xdg-open is found first
// and the script still finds sleep. Without one the folder is the whole PATH, and it holds no
// program.
std::optional<QByteArray> standInSearch(const QTemporaryDir& folder, const std::optional<int>& exitStatus)
{
    if (!exitStatus) {
        return QFile::encodeName(folder.path());
    }
    return QFile::encodeName(folder.path()) + ':' + qgetenv("PATH");
}

} // namespace

StandInOpener::StandInOpener(std::optional<int> exitStatus, int seconds)
    : record_(folder_.filePath(QStringLiteral("opened"))),
      path_("PATH", standInSearch(folder_, exitStatus))
{
    if (!exitStatus) {
        browser_.emplace("BROWSER", std::nullopt);
        defaultBrowser_.emplace("DEFAULT_BROWSER", std::nullopt);
        return;
    }
    // The script appends the page to the record before it sleeps, so opened() can report it while
    // the window still waits. With status 0 and 60 seconds, the page is recorded at once and the
    // exit comes a minute later.
    const QString script = folder_.filePath(QStringLiteral("xdg-open"));
    // Its output goes nowhere: one left running when the window closes would
    // hold the test's output open (and ctest waiting) for as long.
    EXPECT_TRUE(
        writeBytes(script, "#!/bin/sh\nexec >/dev/null 2>&1\nprintf '%s\\n' \"$1\" >>\"${0%/*}/opened\"\nsleep " +
                               QByteArray::number(seconds) + "\nexit " + QByteArray::number(*exitStatus) + '\n'));
    EXPECT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// If nothing was opened there is no record: the empty text splits into one empty string, which is
// removed, leaving an empty list.
QStringList StandInOpener::opened() const
{
    QStringList pages = QString::fromLocal8Bit(fileBytes(record_)).split(QLatin1Char('\n'));
    pages.removeLast(); // after the last line's end
    return pages;
}

// setPath() is process-wide and does not reach QSettings objects that already exist, so this must
// come before the window reads its settings. Without a directory the folder stays empty and no
// value is found. Writing the file directly avoids the escaping QSettings would do, and QSettings
// itself is asked for the file name it will read.
QjRegistry::QjRegistry(const std::optional<QString>& qjDirectory)
{
    EXPECT_TRUE(folder_.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder_.path());
    if (qjDirectory) {
        // The value as its line holds it, byte for byte.
        QFile file(QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Dunmarra")).fileName());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nQJDirectory=" + qjDirectory->toLocal8Bit() + "\n");
    }
}

void RunWindowTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
}

void RunWindowTest::openActiveWindow(bool realBoxes)
{
    if (realBoxes) {
        openWindowWithRealBoxes();
    } else {
        openWindow();
    }
    // Connected after the window is built, so panel texts set during construction are not
    // recorded, but those set from showing onwards are. With the window as context, the connection
    // ends with it.
    QObject::connect(control<PanelStatusBar>("StatusBar1"), &PanelStatusBar::panelTextSet, window.get(),
                     [this](int panel, const QString& text) { panelWrites.emplace_back(panel, text); });
    showActive();
}

void RunWindowTest::enter(const Entries& entries)
{
    control<QLineEdit>("txtDSN")->setText(entries.DSN);
    control<QLineEdit>("txtUID")->setText(entries.UID);
    control<QLineEdit>("txtPWD")->setText(entries.PWD);
    auto* dbType = control<QComboBox>("cboDBType");
    dbType->setCurrentIndex(dbType->findText(entries.dbType));
    // An unknown type gives index -1 and stops here, before the remaining fields are filled. The
    // assertion leaves just this method; the caller carries on.
    ASSERT_EQ(dbType->currentText(), entries.dbType);
    control<QComboBox>("cboOwner")->setEditText(entries.owner);
    control<QLineEdit>("txtDBAlias")->setText(entries.DBAlias);
    control<QLineEdit>("txtOutputFile")->setText(entries.outputFile);
    control<QCheckBox>("chkUserTables")->setChecked(entries.userTables);
    control<QPlainTextEdit>("txtCommandLine")->setPlainText(entries.commandLine);
}

// Panel texts written up to and during verification are discarded, so a later takePanelWrites()
// returns those of the run alone.
void RunWindowTest::verified(const TestDatabase& db, const QString& outputFile)
{
    enter(db.entries(outputFile));
    verify();
    EXPECT_TRUE(extractEnabled()) << panels().join(QLatin1Char('|')).toStdString();
    takePanelWrites();
}

// The second answer is for the "File Saved:" box that follows a No. Both must be queued before the
// extraction starts.
void RunWindowTest::answerNoToTheQuestion()
{
    boxes.answer(MessageBoxAnswer::No);
    boxes.answer(MessageBoxAnswer::Ok);
}

// The press is queued so that it runs inside exec(), where closing the last window can end the
// loop. After two minutes the failsafe quits the loop instead, so that a hang becomes a failed
// test.
RunWindowTest::LoopEnd RunWindowTest::pressInLoop(const std::function<void()>& press)
{
    bool lastWindowClosed = false;
    const auto closed = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { lastWindowClosed = true; });
    QTimer::singleShot(0, qApp, press);
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, qApp, &QCoreApplication::quit);
    failsafe.start(120000);
    EXPECT_EQ(QApplication::exec(), 0);
    // The handler refers to a local variable and must not outlive this call.
    QObject::disconnect(closed);
    // A single-shot timer is inactive once it has fired, so still active means the loop ended by
    // itself.
    return {failsafe.isActive(), lastWindowClosed};
}

QStringList RunWindowTest::panels() const
{
    const auto* statusBar = control<PanelStatusBar>("StatusBar1");
    return {statusBar->panelText(1), statusBar->panelText(2), statusBar->panelText(3)};
}

std::vector<std::pair<int, QString>> RunWindowTest::takePanelWrites()
{
    return std::exchange(panelWrites, {});
}

bool RunWindowTest::extractEnabled() const
{
    return control<QPushButton>("cmdExtract")->isEnabled();
}

// Focus on an unnamed inner widget is reported as its nearest named ancestor; with no focus, or no
// name up to the top, the result is empty.
QString RunWindowTest::focusName() const
{
    const QWidget* focus = QApplication::focusWidget();
    while (focus != nullptr && focus->objectName().isEmpty()) {
        focus = focus->parentWidget();
    }
    return focus != nullptr ? focus->objectName() : QString();
}

// One of the two databases is created, and entries() chooses by which one exists. The rows are
// taken by value because an empty schema becomes "sa" for Postgres, while SQLite keeps it empty.
// The busy timeout applies to SQLite alone.
TestDatabase::TestDatabase(Server server, DictionaryRows rows, int sqliteBusyTimeoutMs) : server_(server)
{
    if (server == Server::Sqlite) {
        sqlite_ = std::make_unique<SqliteDatabase>(dictionarySql(rows), sqliteBusyTimeoutMs);
    } else {
        if (rows.schema.empty()) {
            rows.schema = "sa";
        }
        postgres_ = std::make_unique<PostgresDatabase>(dictionarySql(rows));
    }
}

TestDatabase::~TestDatabase() = default;

// SQLite is entered as "MS SQL" and Postgres as "Oracle", so the choice of server also chooses the
// type the window works with. User and password are filled in for Postgres; SQLite keeps the
// defaults.
Entries TestDatabase::entries(const QString& outputFile) const
{
    Entries entries;
    entries.outputFile = outputFile;
    if (sqlite_) {
        entries.DSN = QString::fromStdString(sqlite_->dsn());
        entries.dbType = QStringLiteral("MS SQL");
    } else {
        entries.DSN = QString::fromStdString(postgres_->dsn());
        entries.UID = QString::fromStdString(postgres_->server().user);
        entries.PWD = QString::fromStdString(postgres_->server().password);
        entries.dbType = QStringLiteral("Oracle");
    }
    return entries;
}

const char* serverName(Server server)
{
    return server == Server::Sqlite ? "Sqlite" : "Postgres";
}
