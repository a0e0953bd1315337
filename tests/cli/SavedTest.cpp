#include "CliHarness.h"
#include "DictionarySql.h"
#include "PostgresDatabase.h"
#include "SqliteDatabase.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A settings store of this test's own (and with it a keyring entry),
// removed at the end.
class SavedStore {
public:
    SavedStore()
        : application_(
              QStringLiteral("QVR_CLFY2QVR-cli-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter_)),
          store_(organisation_, application_)
    {
    }
    ~SavedStore()
    {
        store_.keyring().remove();
        QFile::remove(store_.location());
    }
    SavedStore(const SavedStore&) = delete;
    SavedStore& operator=(const SavedStore&) = delete;

    void save(const Settings& settings) const
    {
        const SaveOutcome outcome = store_.save(settings);
        ASSERT_TRUE(outcome.settingsWritten) << outcome.settingsError.toStdString();
        ASSERT_TRUE(outcome.passwordStored) << outcome.passwordError.toStdString();
    }
    QStringList arguments() const
    {
        return {"--saved", "--settings-organisation", organisation_, "--settings-application", application_};
    }
    QString location() const { return store_.location(); }

private:
    static inline std::atomic<int> counter_{0};
    const QString organisation_ = QStringLiteral("Relvanta-test");
    const QString application_;
    const SettingsStore store_;
};

// Every file below `folders` (recursively) that holds `text`, but the
// keyring's own files, where the secret belongs.
QStringList filesContaining(const QStringList& folders, const std::string& text)
{
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.fileName().contains(QStringLiteral("/keyrings/")))
                continue;
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text)))
                found << file.fileName();
        }
    }
    return found;
}

QStringList userFolders()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
}

const std::string expectedFile = "CREATE REL case2site\r\nCHI CLARIFY.sa.table_case\r\nPAR CLARIFY.sa.table_site\r\n"
                                 "(objid = case2site);\r\n\r\n"
                                 "CREATE PK CLARIFY.sa.TABLE_CASE\r\n  COLS (objid);\r\n\r\n";

DictionaryRows oneRelation()
{
    return {{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {"table_case"}, "sa"};
}

TEST(Password, FromStandardInputAgainstPostgresAndNowhereElse)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(oneRelation()));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string password = db.server().password;
    const QStringList arguments = postgresArguments(db.dsn(), db.server().user, output, "clarify");

    const CliResult result = runExtract(arguments, password + "\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, findingsLine(1)) << "table_site is not in the catalogue";
    EXPECT_EQ(result.out, "Saved to: " + output + " (1 relationship statement, 1 primary-key statement)\n");
    EXPECT_EQ(readFile(output), expectedFile);
    EXPECT_EQ(result.out.find(password), std::string::npos);
    EXPECT_EQ(filesContaining(userFolders() << folder.qpath(""), password), QStringList());

    // Without a password the server refuses: the one from standard input was used.
    QStringList withoutPassword = arguments;
    withoutPassword.removeAll("--password-stdin");
    EXPECT_EQ(runExtract(withoutPassword, password + "\n").exitCode, 1);
}

// A session bus that takes connections and never answers, as a hung
// keyring's is; it tells whether anyone connected.
class SilentBus {
public:
    explicit SilentBus(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0)
            ADD_FAILURE() << "no silent bus at " << path;
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + path));
    }
    ~SilentBus() { ::close(fd_); }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool wasCalled() const
    {
        const int caller = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller >= 0)
            ::close(caller);
        return caller >= 0;
    }

    QProcessEnvironment environment;

private:
    int fd_;
};

TEST(Password, FromStandardInputBesideTheSavedEntriesNeverAsksTheKeyring)
{
    SqliteDatabase db(dictionarySql({{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {"table_case"}}));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    SavedStore store;
    Settings settings;
    settings.DSN = QString::fromStdString(db.dsn());
    settings.tableOwner = "sa";
    settings.DBAlias = "clarify";
    settings.outputFile = QString::fromStdString(output);
    settings.dbType = 1; // MS SQL
    store.save(settings);
    const SilentBus bus(folder.path("bus"));

    const CliResult result = runExtract(store.arguments() << "--password-stdin", "unused\n", bus.environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(output).rfind("CREATE REL case2site\r\n", 0), 0u);
    EXPECT_FALSE(bus.wasCalled()) << "the keyring was asked";

    // Without the password on standard input the keyring is asked (and
    // given up on), which shows the bus is the one it would meet.
    runExtract(store.arguments(), {}, bus.environment);
    EXPECT_TRUE(bus.wasCalled());
}

TEST(Saved, TheWindowsEntriesAndTheKeyringPasswordOverriddenByOneOption)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(oneRelation()));
    TestFolder folder;
    const std::string savedOutput = folder.path("saved.txt");
    const std::string password = db.server().password;
    SavedStore store;
    Settings settings;
    settings.DSN = QString::fromStdString(db.dsn());
    settings.UID = QString::fromStdString(db.server().user);
    settings.PWD = QString::fromStdString(password);
    settings.tableOwner = "sa";
    settings.DBAlias = "clarify";
    settings.outputFile = QString::fromStdString(savedOutput);
    settings.userTables = true;
    settings.dbType = 0; // Oracle
    store.save(settings);
    ASSERT_EQ(filesContaining({store.location()}, password), QStringList()) << "the password is in the settings file";

    const CliResult saved = runExtract(store.arguments());
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(saved.out, "Saved to: " + savedOutput + " (1 relationship statement, 1 primary-key statement)\n");
    EXPECT_EQ(readFile(savedOutput), expectedFile);

    const std::string otherOutput = folder.path("other.txt");
    const CliResult overridden = runExtract(store.arguments() << "--output" << QString::fromStdString(otherOutput));
    EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
    EXPECT_EQ(readFile(otherOutput), expectedFile);

    const CliResult otherAlias = runExtract(store.arguments() << "--alias"
                                                              << "archive"
                                                              << "--output" << QString::fromStdString(otherOutput));
    EXPECT_EQ(otherAlias.exitCode, 0) << otherAlias.err;
    std::string archived = expectedFile;
    for (std::size_t at; (at = archived.find("CLARIFY.")) != std::string::npos;)
        archived.replace(at, 8, "ARCHIVE.");
    EXPECT_EQ(readFile(otherOutput), archived);

    // A password on standard input beats the saved one.
    const CliResult wrongPassword = runExtract(store.arguments() << "--password-stdin", "not-" + password + "\n");
    EXPECT_EQ(wrongPassword.exitCode, 1);
    EXPECT_NE(wrongPassword.err.find("\nConnection Failed...\n08001: "), std::string::npos) << wrongPassword.err;
    EXPECT_NE(wrongPassword.err.find("password authentication failed"), std::string::npos) << wrongPassword.err;

    for (const CliResult* result : {&saved, &overridden, &otherAlias, &wrongPassword})
        EXPECT_EQ((result->out + result->err).find(password), std::string::npos);
    EXPECT_EQ(filesContaining(userFolders() << folder.qpath(""), password), QStringList());
}

TEST(Saved, NothingSavedMeansNoDatabaseType)
{
    SavedStore store;
    const CliResult result = runExtract(store.arguments());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "You must select a Database Type\n");
}

} // namespace
