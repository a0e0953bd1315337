/*
 * Checks what the settings store loads and saves: default texts, the stored form of each key, the
 * password's route, file permissions and failure to write. Each SettingsStoreTest case makes its
 * own TestStore, plants keys or a keyring secret directly, calls load() or save(), and then
 * inspects the file and keyring apart from the store's own reading. Together the cases fix the
 * password rule: load() prefers the keyring to a plain PWD key, and save() removes that key
 * whether or not it writes the keyring.
 */
#include "Printers.h"
#include "SettingsStore.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// Spelled out rather than taken from commandLineTemplate(), so a change to that text fails the
// tests. The names between percent signs are expected unexpanded.
const QString templateText = QStringLiteral("%QJpath%%QJBATCHpath% /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory%");

// A function and not a constant, because applicationDirPath() needs the application object, which
// does not exist yet when namespace-scope constants are initialised.
QString programDirectoryFile()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator() +
           QStringLiteral("clfy2qvr.txt");
}

// Holds characters that a settings file has to escape or quote: semicolon, equals sign, quotes,
// backslashes, a line feed and a tab. Each value also differs from what an empty store loads, so a
// key that was lost in saving shows up on comparison.
Settings sample()
{
    return Settings{.DSN = QStringLiteral("CRM_PROD"),
                    .UID = QStringLiteral("archiver"),
                    .PWD = QStringLiteral("p@ss word;=%1\"'"),
                    .tableOwner = QStringLiteral("dbo"),
                    .DBAlias = QStringLiteral("CLARIFY"),
                    .outputFile = QStringLiteral("/srv/out/rel ations.txt"),
                    .commandLine = QStringLiteral("first line\nsecond \"line\"\n\tthird=%OutputFile%"),
                    .QVRDirectory = QStringLiteral("D:\\QVR\\Dir"),
                    .userTables = false,
                    .dbType = 1};
}

TEST(SettingsDefaults, AreTheFactoryTexts)
{
    EXPECT_EQ(commandLineTemplate(), templateText);
    EXPECT_EQ(defaultOutputPath(), programDirectoryFile());

    // Factory values are not the defaults load() gives for absent keys. Here DBAlias is "CLARIFY"
    // and DSN "Clarify", whereas an empty store loads "Clarify" and an empty DSN; the comparison
    // is case-sensitive.
    const FactoryValues factory = factoryValues();
    EXPECT_EQ(factory.QVRDirectory, QStringLiteral("QVRDIRECTORY"));
    EXPECT_EQ(factory.DBAlias, QStringLiteral("CLARIFY"));
    EXPECT_EQ(factory.commandLine, templateText);
    EXPECT_EQ(factory.outputFile, programDirectoryFile());
    EXPECT_EQ(factory.DSN, QStringLiteral("Clarify"));
    EXPECT_EQ(factory.UID, QStringLiteral("sa"));
}

TEST(SettingsDefaults, TheProgramsStoreIsNamedForTheApplication)
{
    // Only names and the location are asked for; nothing is saved, so the real settings of whoever
    // runs the test are not changed.
    const SettingsStore store;
    EXPECT_EQ(store.application(), QStringLiteral("QVR_CLFY2QVR"));
    EXPECT_EQ(store.keyring().service(), QStringLiteral("QVR_CLFY2QVR"));
    EXPECT_EQ(QFileInfo(store.location()).completeBaseName(), QStringLiteral("QVR_CLFY2QVR"));
    EXPECT_EQ(store.organisation(), QStringLiteral("QVR_CLFY2QVR"));
    // The organisation names the folder and the application names the file, so the same word
    // appears twice at the end of the path.
    EXPECT_EQ(QFileInfo(store.location()).dir().dirName(), QStringLiteral("QVR_CLFY2QVR"));
}

TEST(SettingsStoreTest, AnEmptyStoreGivesTheDefaultOfEveryKey)
{
    TestStore store;
    const Settings expected{.DSN = {},
                            .UID = {},
                            .PWD = {},
                            .tableOwner = {},
                            .DBAlias = QStringLiteral("Clarify"),
                            .outputFile = programDirectoryFile(),
                            .commandLine = templateText,
                            .QVRDirectory = QStringLiteral("QVRDIRECTORY"),
                            .userTables = true,
                            .dbType = -1};
    EXPECT_EQ(store.store().load().settings, expected);
}

TEST(SettingsStoreTest, SaveWritesEveryKeyAsTextAndThePasswordToTheKeyring)
{
    TestStore store;
    const Settings saved = sample();
    const SaveOutcome outcome = store.store().save(saved);
    EXPECT_TRUE(outcome.passwordStored) << outcome.passwordError.toStdString();
    EXPECT_TRUE(outcome.settingsWritten) << outcome.settingsError.toStdString();

    // The raw texts are checked as well as the round trip below, since save() and load() could
    // change format together and still agree. The flag false is stored as "0" and the index 1 as
    // "1".
    const struct {
        const char* key;
        QString text;
    } keys[] = {{"DSN", saved.DSN},
                {"UID", saved.UID},
                {"Table Owner", saved.tableOwner},
                {"DB Alias", saved.DBAlias},
                {"Output File", saved.outputFile},
                {"Command Line", saved.commandLine},
                {"QVR Directory", saved.QVRDirectory},
                {"User Tables", QStringLiteral("0")},
                {"DB Type", QStringLiteral("1")}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.key);
        EXPECT_TRUE(store.hasKey(QString::fromLatin1(key.key)));
        EXPECT_EQ(store.key(QString::fromLatin1(key.key)), key.text);
    }
    EXPECT_FALSE(store.hasKey(QStringLiteral("PWD")));
    EXPECT_EQ(store.keyringSecret(), saved.PWD);
    EXPECT_EQ(store.store().load().settings, saved);
}

TEST(SettingsStoreTest, NothingSelectedAndCheckedAreStoredAsMinusOneAndOne)
{
    TestStore store;
    Settings saved = sample();
    saved.dbType = -1;
    saved.userTables = true;
    ASSERT_TRUE(store.store().save(saved).settingsWritten);
    EXPECT_EQ(store.key(QStringLiteral("DB Type")), QStringLiteral("-1"));
    EXPECT_EQ(store.key(QStringLiteral("User Tables")), QStringLiteral("1"));
}

// A key present but empty differs from an absent one: an absent "Output File" loads as the path in
// the program's directory, an empty one as an empty text. save() must therefore write empty values
// and not skip them.
TEST(SettingsStoreTest, KeysSavedEmptyStayEmpty)
{
    TestStore store;
    Settings empty;
    empty.userTables = false;
    empty.dbType = 0;
    ASSERT_TRUE(store.store().save(empty).settingsWritten);
    for (const char* key : {"DSN", "UID", "Table Owner", "DB Alias", "Output File", "Command Line", "QVR Directory"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(store.hasKey(QString::fromLatin1(key)));
    }
    EXPECT_EQ(store.store().load().settings, empty);
}

// Only the exact texts save() writes are accepted. " 1" and "+1" are refused although a lenient
// number parser would read 1, and "65537" would become 1 if cut to 16 bits. "User Tables" is false
// for "0" alone, so even "00" gives true. Each case sets one key, and the other is expected at its
// default.
TEST(SettingsStoreTest, DbTypeAndUserTablesOutsideWhatSaveWritesGiveTheirDefaults)
{
    const struct {
        const char* key;
        const char* text;
        int dbType;
        bool userTables;
    } cases[] = {
        {"DB Type", "-1", -1, true},     {"DB Type", "0", 0, true},       {"DB Type", "1", 1, true},
        {"DB Type", "2", -1, true},      {"DB Type", "-2", -1, true},     {"DB Type", "", -1, true},
        {"DB Type", " 1", -1, true},     {"DB Type", "1.0", -1, true},    {"DB Type", "+1", -1, true},
        {"DB Type", "Oracle", -1, true}, {"DB Type", "65537", -1, true},  {"User Tables", "0", -1, false},
        {"User Tables", "1", -1, true},  {"User Tables", "2", -1, true},  {"User Tables", "-1", -1, true},
        {"User Tables", "", -1, true},   {"User Tables", "no", -1, true}, {"User Tables", "00", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.text + "\"");
        // A fresh store for each case, so that a key set by an earlier one cannot affect the
        // result.
        TestStore store;
        store.setKey(QString::fromLatin1(c.key), QString::fromLatin1(c.text));
        const Settings loaded = store.store().load().settings;
        EXPECT_EQ(loaded.dbType, c.dbType);
        EXPECT_EQ(loaded.userTables, c.userTables);
    }
}

TEST(SettingsStoreTest, APlainPasswordIsUsedWhenTheKeyringHasNone)
{
    TestStore store;
    store.setKey(QStringLiteral("PWD"), QStringLiteral("legacy-plain"));
    EXPECT_EQ(store.store().load().settings.PWD, QStringLiteral("legacy-plain"));
}

// Both places hold a password, and the differing texts show which one load() used.
TEST(SettingsStoreTest, TheKeyringBeatsAPlainPassword)
{
    TestStore store;
    store.setKey(QStringLiteral("PWD"), QStringLiteral("legacy-plain"));
    store.setKeyringSecret(QStringLiteral("from-keyring"));
    EXPECT_EQ(store.store().load().settings.PWD, QStringLiteral("from-keyring"));
}

TEST(SettingsStoreTest, AfterASaveNoFileHoldsThePassword)
{
    TestStore store;
    store.setKey(QStringLiteral("PWD"), QStringLiteral("old-plain-secret"));
    // Proves the plain password really is in the file first; otherwise its absence after the save
    // would show nothing.
    ASSERT_TRUE(store.fileBytes().contains("old-plain-secret"));
    Settings saved = sample();
    saved.PWD = QStringLiteral("N3w-S3cret-value");
    const SaveOutcome outcome = store.store().save(saved);
    ASSERT_TRUE(outcome.passwordStored) << outcome.passwordError.toStdString();

    EXPECT_FALSE(store.hasKey(QStringLiteral("PWD")));
    // The raw bytes are searched as well as the key, so a password left under another key or in
    // leftover text is also found.
    EXPECT_FALSE(store.fileBytes().contains("N3w-S3cret-value"));
    EXPECT_FALSE(store.fileBytes().contains("old-plain-secret"));
    EXPECT_EQ(store.filesContaining(QStringLiteral("N3w-S3cret-value")), QStringList());
    EXPECT_EQ(store.keyringSecret(), QStringLiteral("N3w-S3cret-value"));
}

TEST(SettingsStoreTest, AnEmptyPasswordIsSavedAsEmpty)
{
    TestStore store;
    // Both older sources are filled first. If save() skipped an empty password, load() would
    // return "previous", or "legacy-plain" if only the keyring entry were cleared and the PWD key
    // left behind.
    store.setKeyringSecret(QStringLiteral("previous"));
    store.setKey(QStringLiteral("PWD"), QStringLiteral("legacy-plain"));
    Settings saved = sample();
    saved.PWD.clear();
    ASSERT_TRUE(store.store().save(saved).passwordStored);
    EXPECT_EQ(store.store().load().settings.PWD, QString());
    EXPECT_FALSE(store.hasKey(QStringLiteral("PWD")));
}

TEST(SettingsStoreTest, KeepLeavesTheKeyringAsItIsAndStillRemovesAPlainPassword)
{
    TestStore store;
    store.setKeyringSecret(QStringLiteral("kept-in-keyring"));
    store.setKey(QStringLiteral("PWD"), QStringLiteral("legacy-plain"));
    Settings saved = sample();
    saved.PWD = QStringLiteral("not-to-be-written");
    const SaveOutcome outcome = store.store().save(saved, PasswordSave::Keep);
    // passwordStored is true under Keep as well, though saved.PWD was not written; passwordKept is
    // what tells the two outcomes apart.
    EXPECT_TRUE(outcome.passwordStored);
    EXPECT_TRUE(outcome.passwordKept);
    EXPECT_TRUE(outcome.settingsWritten);
    EXPECT_EQ(store.keyringSecret(), QStringLiteral("kept-in-keyring"));
    EXPECT_FALSE(store.hasKey(QStringLiteral("PWD")));
    EXPECT_EQ(store.filesContaining(QStringLiteral("not-to-be-written")), QStringList());
    // Keep applies to the password alone; the other settings are still written.
    EXPECT_EQ(store.key(QStringLiteral("DSN")), saved.DSN);
}

TEST(SettingsStoreTest, TheFileIsReadableByItsOwnerOnly)
{
    // Qt reports the current user's rights next to the owner's, so a file belonging to the user
    // running the test shows both sets, and the exact comparison below needs both.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    const struct {
        const char* name;
        bool existsBefore;
    } cases[] = {{"new file", false}, {"file an older version made readable by all", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStore store;
        if (c.existsBefore) {
            store.setKey(QStringLiteral("DSN"), QStringLiteral("old"));
            // Widens the existing file from mode 0600 to 0644, so save() has to narrow it again
            // and not merely create new files with the right mode.
            ASSERT_TRUE(QFile::setPermissions(store.location(), ownerOnly | QFile::ReadGroup | QFile::ReadOther));
        }
        ASSERT_TRUE(store.store().save(sample()).settingsWritten);
        EXPECT_EQ(QFileInfo(store.location()).permissions(), ownerOnly);
    }
}

// Qt's fallbacks would read keys absent from the user's file out of the
// organisation's file and the system-wide ones (/etc/xdg).
TEST(SettingsStoreTest, OrganisationAndSystemWideFilesAreIgnored)
{
    QTemporaryDir systemFolder;
    ASSERT_TRUE(systemFolder.isValid());
    // Redirects the system-wide scope to a folder the test can write to. It applies to QSettings
    // objects made later, so it comes before the store and the stray files.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemFolder.path());
    TestStore store;
    QSettings organisationWide(QSettings::NativeFormat, QSettings::UserScope, store.organisation);
    // Used as a scope guard: the deleter removes the file and leaves the stack object alone. It
    // also runs when an ASSERT leaves the test early, and being declared after organisationWide it
    // runs while that object still exists.
    const std::unique_ptr<QSettings, void (*)(QSettings*)> removeAtTheEnd(
        &organisationWide, [](QSettings* stray) { QFile::remove(stray->fileName()); });
    QSettings systemApplication(QSettings::NativeFormat, QSettings::SystemScope, store.organisation, store.application);
    QSettings systemOrganisation(QSettings::NativeFormat, QSettings::SystemScope, store.organisation);
    for (QSettings* stray : {&organisationWide, &systemApplication, &systemOrganisation}) {
        stray->setValue(QStringLiteral("SETTINGS/DB Alias"), QStringLiteral("STRAY"));
        stray->setValue(QStringLiteral("SETTINGS/PWD"), QStringLiteral("stray-pw"));
        stray->setValue(QStringLiteral("SETTINGS/DB Type"), QStringLiteral("1"));
        // Writes the values out now; the checks that follow make sure the stray files exist,
        // without which ignoring them would prove nothing.
        stray->sync();
        ASSERT_EQ(stray->status(), QSettings::NoError);
        ASSERT_TRUE(QFileInfo::exists(stray->fileName())) << stray->fileName().toStdString();
    }
    const Settings defaults = store.store().load().settings;
    EXPECT_EQ(defaults.DBAlias, QStringLiteral("Clarify"));
    EXPECT_EQ(defaults.PWD, QString());
    EXPECT_EQ(defaults.dbType, -1);

    // With every key now in the user's own file, the loaded values must equal the sample, and no
    // stray value may have been copied into that file.
    ASSERT_TRUE(store.store().save(sample()).settingsWritten);
    EXPECT_EQ(store.store().load().settings, sample());
    EXPECT_FALSE(store.fileBytes().contains("STRAY"));
}

TEST(SettingsStoreTest, AStoreThatCannotBeWrittenSaysWhere)
{
    TestStore store;
    // A folder where the settings file belongs: no one can write the file.
    ASSERT_TRUE(QDir().mkpath(store.location()));
    const SaveOutcome outcome = store.store().save(sample());
    // Clears the folder before the expectations; outcome already holds all they need, and
    // location() is only a path.
    QDir(store.location()).removeRecursively();
    EXPECT_FALSE(outcome.settingsWritten);
    EXPECT_TRUE(outcome.settingsError.contains(store.location())) << outcome.settingsError.toStdString();
}

} // namespace
