// The settings store in Wine's real registry and the password on its
// Credential Manager.
#include "EngineText.h"
#include "KeyringPassword.h"
#include "SettingsStore.h"

#include <QCoreApplication>

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Saves settings through SettingsStore and reads them back with plain Win32 calls, so that the
// store is not checked only against itself. It also takes the keyring through its states and
// checks the text conversions for the engine. The process id in this name gives each run its own
// registry branch and credential. The name serves as both organisation and application, which is
// why registryText repeats it in the key path.
const QString organisation = QStringLiteral("RelvantaTest%1").arg(GetCurrentProcessId());

std::wstring registryText(const std::wstring& value)
{
    const std::wstring key =
        L"Software\\" + organisation.toStdWString() + L"\\" + organisation.toStdWString() + L"\\SETTINGS";
    wchar_t data[1024];
    // In bytes, as RegGetValueW expects: 1024 characters of two bytes make 2048.
    DWORD size = sizeof data;
    // Every failure gives the same marker, so a value that is not REG_SZ or is too long for the
    // buffer also reads as absent.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return L"<absent>";
    return data;
}

// The store's own keys and the keyring entry, removed after each test.
class WindowsStore : public ::testing::Test {
protected:
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + organisation.toStdWString()).c_str());
        // The outcome is ignored, since a test may have stored no password or already removed it.
        store.keyring().remove();
    }
    SettingsStore store{organisation, organisation};
};

struct Entry {
    const wchar_t* value;
    QString Settings::*field;
    const wchar_t* text;
};

} // namespace

TEST_F(WindowsStore, SavesIntoTheUsersRegistryHiveAndThePasswordIntoTheCredentialManager)
{
    Settings settings;
    settings.DSN = QStringLiteral("CRM");
    settings.UID = QStringLiteral("sa");
    settings.PWD = QStringLiteral("s3cr\u00e9t");
    settings.tableOwner = QStringLiteral("dbo");
    settings.DBAlias = QStringLiteral("CLARIFY");
    settings.outputFile = QStringLiteral("C:\\\u041e\u0442\u0447\u0451\u0442\\clfy2qvr.txt"); // any name: "Отчёт"
    const SaveOutcome saved = store.save(settings);
    // Registry and password are reported separately, and the checks below need both to have been
    // written.
    ASSERT_TRUE(saved.settingsWritten) << saved.settingsError.toStdString();
    ASSERT_TRUE(saved.passwordStored) << saved.passwordError.toStdString();

    for (const Entry& entry :
         {Entry{L"DSN", &Settings::DSN, L"CRM"}, Entry{L"UID", &Settings::UID, L"sa"},
          Entry{L"Table Owner", &Settings::tableOwner, L"dbo"}, Entry{L"DB Alias", &Settings::DBAlias, L"CLARIFY"},
          Entry{L"Output File", &Settings::outputFile, L"C:\\\u041e\u0442\u0447\u0451\u0442\\clfy2qvr.txt"}})
        EXPECT_EQ(registryText(entry.value), entry.text) << std::wstring(entry.value).size();
    // The password must not also land in the registry beside the other settings.
    EXPECT_EQ(registryText(L"PWD"), L"<absent>");

    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(
        CredReadW((organisation + QStringLiteral("/PWD")).toStdWString().c_str(), CRED_TYPE_GENERIC, 0, &credential));
    // The blob has a size in bytes and is read without relying on a terminating null. The six
    // characters of this password take 12 bytes, and 12 / 2 gives 6 again.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                           credential->CredentialBlobSize / sizeof(wchar_t)),
              L"s3cr\u00e9t");
    // CredReadW allocates the credential, and the caller has to release it with CredFree.
    CredFree(credential);

    const LoadedSettings loaded = store.load();
    EXPECT_EQ(loaded.settings, settings);
    EXPECT_EQ(loaded.password.status, KeyringPassword::Status::Done);
}

// The steps build on each other: the entry must be missing at first, the second write must replace
// the first, and removing an entry that is gone must give NotFound.
TEST_F(WindowsStore, TheKeyringReadsWritesAndRemoves)
{
    const KeyringPassword& keyring = store.keyring();
    EXPECT_EQ(keyring.read().status, KeyringPassword::Status::NotFound);
    EXPECT_EQ(keyring.write(QStringLiteral("first")).status, KeyringPassword::Status::Done);
    EXPECT_EQ(keyring.write(QStringLiteral("second")).status, KeyringPassword::Status::Done);
    const KeyringPassword::Outcome read = keyring.read();
    EXPECT_EQ(read.status, KeyringPassword::Status::Done);
    EXPECT_EQ(read.password, QStringLiteral("second"));
    EXPECT_EQ(keyring.remove().status, KeyringPassword::Status::Done);
    EXPECT_EQ(keyring.read().status, KeyringPassword::Status::NotFound);
    EXPECT_EQ(keyring.remove().status, KeyringPassword::Status::NotFound);
}

// The two kinds of engine text under code page 1252: entries for the
// database and the file in ANSI, paths and command lines in UTF-8 (any
// name, Cyrillic too), messages read as UTF-8 or, when they are not, ANSI.
TEST(WindowsEngineText, EntriesInAnsiPathsInUtf8)
{
    // The ANSI bytes expected below hold only for this code page, so the test stops under any
    // other.
    ASSERT_EQ(GetACP(), 1252u);
    const QString umlauts = QStringLiteral("Gr\u00f6\u00dfe");
    const QString cyrillic = QStringLiteral("D:\\\u0410\u0440\u0445\u0438\u0432");
    // One byte per character in ANSI. The final e is written \x65 because a plain e after \xDF
    // would be read as another hex digit.
    EXPECT_EQ(toEngine(umlauts), "Gr\xF6\xDF\x65");
    // The same two letters take two bytes each in UTF-8: F6 becomes C3 B6 and DF becomes C3 9F.
    EXPECT_EQ(pathToEngine(umlauts), "Gr\xC3\xB6\xC3\x9F\x65");
    EXPECT_EQ(pathToEngine(cyrillic), "D:\\\xD0\x90\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2");
    EXPECT_EQ(pathFromEngine(pathToEngine(cyrillic)), cyrillic);
    EXPECT_EQ(fromEngine(pathToEngine(umlauts)), umlauts);
    // The ANSI bytes F6 DF are not valid UTF-8, so this round trip exercises the fallback, while
    // the line above takes the UTF-8 way.
    EXPECT_EQ(fromEngine(toEngine(umlauts)), umlauts);
    EXPECT_EQ(fromEngine("Path not found."), QStringLiteral("Path not found."));
}

int main(int argc, char* argv[])
{
    // Created before the tests and kept until they end, so Qt code they call has its application
    // object.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
