#pragma once

#include "DictionarySql.h"
#include "PostgresDatabase.h"
#include "WindowTest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SqliteDatabase;

// What a test types into the window before it verifies and extracts.
struct Entries {
    QString DSN;
    QString UID;
    QString PWD;
    QString dbType; // "Oracle", "MS SQL" or empty for none selected
    QString owner = QStringLiteral("sa");
    QString DBAlias = QStringLiteral("salesdb");
    QString outputFile;
    bool userTables = true;
    QString commandLine = {};
};

// The worked example's dictionary (tests/fixtures/worked-example.sql) as rows,
// its tables in `schema`.
DictionaryRows workedExampleRows(const std::string& schema = {});
// The worked example's import file as an Oracle catalogue lists its tables:
// the primary keys name them in upper case.
QByteArray workedExampleWithUpperCaseKeys();
QByteArray fixtureBytes(const char* name);
// The file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes the file whole; false when it cannot.
bool writeBytes(const QString& path, const QByteArray& bytes);

// The message boxes of the extraction run and the import.
MessageBoxRequest closingQuestion();
MessageBoxRequest launchingImport();
MessageBoxRequest fileSaved(const QString& outputFile);
MessageBoxRequest writeTestFailed(const QString& description);
// A run that failed after its write test: the file as it was, or none when
// there was none before.
// The failure box; a device or pipe written directly is left incomplete.
MessageBoxRequest extractionFailed(const QString& description, bool fileExisted = true, bool writtenDirectly = false);
MessageBoxRequest okBox(const QString& prompt, const QString& title, MessageBoxIcon icon);

// True while the busy pointer is up.
bool busyPointer();

// Calls `act` from inside the coming event passes, which during an extraction
// run are those of the engine's pump, until it returns true. The test does
// not let events run between arming it and starting the run.
class DuringPump {
public:
    explicit DuringPump(std::function<bool()> act);
    bool done() const noexcept { return done_; }
    int passes() const noexcept { return passes_; }

private:
    std::function<bool()> act_;
    QTimer timer_;
    bool done_ = false;
    int passes_ = 0;
};

// A copy of the stand-in importer in a folder of its own, which records the
// arguments it is started with.
class StandInImporter {
public:
    // Placed at `relativePath` below the folder.
    explicit StandInImporter(const QString& relativePath = QStringLiteral("importer"));
    QString folder() const { return folder_.path(); }
    QString program() const { return program_; }
    // Its path and arguments, once it has run; nothing if it never does.
    std::optional<QStringList> received() const;
    bool ran() const;

private:
    QTemporaryDir folder_;
    QString program_;
};

// An environment variable set to a value, or unset, for the object's life.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::optional<QByteArray>& value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> previous_;
};

// The opener the window starts for a page, for the object's life: an
// xdg-open first on PATH that records the page it is given and exits with
// `exitStatus`; with none, a PATH that leads to neither xdg-open nor a
// browser, and no BROWSER or DEFAULT_BROWSER.
class StandInOpener {
public:
    // `seconds` it takes before it ends, once it has recorded its page.
    explicit StandInOpener(std::optional<int> exitStatus = 0, int seconds = 0);
    // The pages it was given, in order.
    QStringList opened() const;

private:
    QTemporaryDir folder_;
    QString record_;
    EnvironmentVariable path_;
    std::optional<EnvironmentVariable> browser_;
    std::optional<EnvironmentVariable> defaultBrowser_;
};

// The system-wide settings that stand in for the registry, redirected to a
// folder of the test's own: QJ's install directory as given, or none.
class QjRegistry {
public:
    explicit QjRegistry(const std::optional<QString>& qjDirectory);

private:
    QTemporaryDir folder_;
};

enum class Server { Sqlite, Postgres };

// A database of the test's own holding a dictionary: SQLite playing MS SQL,
// or PostgreSQL playing Oracle (its tables in schema "sa"). A test given
// PostgreSQL calls RELVANTA_REQUIRE_POSTGRES() first.
class TestDatabase {
public:
    // An SQLite driver waits `sqliteBusyTimeoutMs` for another connection's
    // lock.
    TestDatabase(Server server, DictionaryRows rows, int sqliteBusyTimeoutMs = 2000);
    ~TestDatabase();

    // The fields that reach it with its own database type.
    Entries entries(const QString& outputFile) const;
    Server server() const noexcept { return server_; }
    const SqliteDatabase* sqlite() const noexcept { return sqlite_.get(); }
    const PostgresDatabase* postgres() const noexcept { return postgres_.get(); }

private:
    Server server_;
    std::unique_ptr<SqliteDatabase> sqlite_;
    std::unique_ptr<PostgresDatabase> postgres_;
};

const char* serverName(Server server);

// Skips the test, saying why, when it needs the PostgreSQL cluster and there
// is none.
#define RELVANTA_REQUIRE_SERVER(server)                                                                                \
    do {                                                                                                               \
        if ((server) == Server::Postgres)                                                                              \
            RELVANTA_REQUIRE_POSTGRES();                                                                               \
    } while (false)

// A window over real databases: each test's own window, files and folder.
class RunWindowTest : public WindowTest {
protected:
    void SetUp() override;

    // Opens, shows and activates a window whose status panel writes are
    // recorded in panelWrites; its boxes are scripted or real ones.
    void openActiveWindow(bool realBoxes = false);
    void enter(const Entries& entries);
    void verify() const { click("cmdVerify"); }
    void extract() const { click("cmdExtract"); }
    // Enters the fields for `db` and verifies; the panel writes so far are
    // dropped.
    void verified(const TestDatabase& db, const QString& outputFile);
    // Queues No to the closing question and OK to its "File Saved:" box.
    void answerNoToTheQuestion();
    // How the program's event loop ended that pressInLoop ran.
    struct LoopEnd {
        bool beforeFailsafe;   // not at the failsafe (two minutes)
        bool lastWindowClosed; // the close of the last window ended it
    };
    // Runs `press` inside the program's event loop, which ends when the last
    // window closes, as the program does.
    LoopEnd pressInLoop(const std::function<void()>& press);

    QString path(const QString& name) const { return folder.filePath(name); }
    QStringList panels() const;
    // The panel writes since the last call.
    std::vector<std::pair<int, QString>> takePanelWrites();
    bool extractEnabled() const;
    QString focusName() const;

    QTemporaryDir folder;
    std::vector<std::pair<int, QString>> panelWrites;
};
