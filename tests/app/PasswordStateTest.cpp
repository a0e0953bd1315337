// PasswordState's decisions, from the load to the save, against a real
// gnome-keyring in each case's own session: the saved password read, not
// there, or locked with its unlock dismissed; an older version's plain
// "PWD" key or none; the field typed into or emptied before the keyring
// answered, or left alone; the keyring taking the save or refusing it.
#include "KeyringSession.h"
#include "PasswordState.h"
#include "Printers.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

void PrintTo(const PasswordState::Notice& notice, std::ostream* out)
{
    *out << "notice{\"" << notice.title.toStdString() << "\", \"" << notice.prompt.toStdString() << "\""
         << (notice.error ? ", error" : "") << '}';
}

namespace {

const QString stored = QStringLiteral("stored-pw");
const QString plain = QStringLiteral("plain-pw");
const QString typedText = QStringLiteral("typed-pw");

enum class Saved { Read, Absent, Locked };
enum class Field { AsLoaded, Typed, Emptied };

struct Case {
    const char* name;
    Saved saved;            // the keyring's saved password
    bool plainKey;          // an older version's plain "PWD" key
    Field field;            // what the user did before the keyring answered
    bool refusedAtSave;     // the keyring's unlock dismissed again at a save that asks it
    QString shown;          // the field once the keyring has answered
    const char* loadNotice; // how the prompt of "Password not loaded:" ends; null: no box
    PasswordSave decision;
    std::optional<QString> keyringAfter;
    const char* saveTitle; // of the box after the save; null: no box
};

void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.name;
}

const char* const keeps = "Saving the settings keeps the saved password unless you type a new one.";
const char* const olderVersion = "The password field holds the password an older version saved in the settings.";

const Case cases[] = {
    {"ReadFillsTheField", Saved::Read, false, Field::AsLoaded, false, stored, nullptr, PasswordSave::Write, stored,
     nullptr},
    {"ReadBeatsAPlainKey", Saved::Read, true, Field::AsLoaded, false, stored, nullptr, PasswordSave::Write, stored,
     nullptr},
    {"TypedBeforeTheReadIsKept", Saved::Read, false, Field::Typed, false, typedText, nullptr, PasswordSave::Write,
     typedText, nullptr},
    {"EmptiedRemovesTheSavedPassword", Saved::Read, false, Field::Emptied, false, QString(), nullptr,
     PasswordSave::Remove, std::nullopt, nullptr},
    {"NoneSavedAndNoneTypedStoresNothing", Saved::Absent, false, Field::AsLoaded, false, QString(), nullptr,
     PasswordSave::Remove, std::nullopt, nullptr},
    {"APlainKeyMovesIntoTheKeyring", Saved::Absent, true, Field::AsLoaded, false, plain, nullptr, PasswordSave::Write,
     plain, nullptr},
    {"TypedWithNoneSavedIsWritten", Saved::Absent, false, Field::Typed, false, typedText, nullptr, PasswordSave::Write,
     typedText, nullptr},
    {"LockedIsSaidAndKept", Saved::Locked, false, Field::AsLoaded, false, QString(), keeps, PasswordSave::Keep, stored,
     nullptr},
    {"LockedWithAPlainKeySaysTheFieldHoldsIt", Saved::Locked, true, Field::AsLoaded, false, plain, olderVersion,
     PasswordSave::Write, plain, nullptr},
    {"TypedBeforeALockedReadIsNotToldAboutAndIsWritten", Saved::Locked, false, Field::Typed, false, typedText, nullptr,
     PasswordSave::Write, typedText, nullptr},
    {"EmptiedBeforeALockedReadRemovesIt", Saved::Locked, false, Field::Emptied, false, QString(), nullptr,
     PasswordSave::Remove, std::nullopt, nullptr},
    {"TypedAndRefusedIsSaidNotSaved", Saved::Locked, false, Field::Typed, true, typedText, nullptr, PasswordSave::Write,
     stored, "Password not saved:"},
    {"EmptiedAndRefusedIsSaidNotRemoved", Saved::Locked, false, Field::Emptied, true, QString(), nullptr,
     PasswordSave::Remove, stored, "Password not removed:"},
};

class PasswordStateTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        session.emplace(KeyringSession::Keyring::Unlocked);
        if (session->skipped()) {
            GTEST_SKIP() << session->error().toStdString();
        }
        ASSERT_TRUE(session->ready()) << session->error().toStdString();
        store.emplace();
    }

    // Declared first, so that the store's own keyring entry goes while its
    // keyring is still there.
    std::optional<KeyringSession> session;
    std::optional<TestStore> store;
};

TEST_P(PasswordStateTest, DecidesWhatTheFieldShowsWhatASaveDoesAndWhatIsSaid)
{
    const Case& row = GetParam();
    if (row.saved != Saved::Absent) {
        store->setKeyringSecret(stored);
    }
    if (row.plainKey) {
        store->setKey(QStringLiteral("PWD"), plain);
    }
    if (row.saved == Saved::Locked) {
        ASSERT_TRUE(session->lock());
        session->dismiss();
    }

    // The load, as the window does it: the entries first, then the keyring.
    const SettingsStore settings = store->store();
    const LoadedSettings loaded = settings.loadEntries();
    PasswordState state;
    state.loaded(loaded.plainPassword);
    QString field = loaded.settings.PWD;
    EXPECT_TRUE(state.pending());
    if (row.field != Field::AsLoaded) {
        field = row.field == Field::Typed ? typedText : QString();
        state.changed();
    }
    const PasswordState::Answer answer = state.answered(settings.keyring().read());
    EXPECT_FALSE(state.pending());
    field = answer.fill.value_or(field);
    EXPECT_EQ(field, row.shown);
    if (row.loadNotice == nullptr) {
        EXPECT_EQ(answer.notice, std::nullopt) << answer.notice->prompt.toStdString();
    } else {
        ASSERT_TRUE(answer.notice.has_value());
        EXPECT_EQ(answer.notice->title, QStringLiteral("Password not loaded:"));
        EXPECT_FALSE(answer.notice->error);
        EXPECT_TRUE(answer.notice->prompt.startsWith(
            QStringLiteral("The saved password could not be read from the keyring.\r\nThe keyring said: The keyring "
                           "is locked")))
            << answer.notice->prompt.toStdString();
        EXPECT_TRUE(answer.notice->prompt.endsWith(QLatin1String(row.loadNotice)))
            << answer.notice->prompt.toStdString();
    }

    // The save, with the keyring asking to be unlocked again.
    const PasswordSave decision = state.save(field);
    EXPECT_EQ(decision, row.decision);
    if (row.saved == Saved::Locked) {
        if (row.refusedAtSave) {
            session->dismiss();
        } else {
            session->answerWith(QString::fromLatin1(KeyringSession::loginPassword));
        }
    }
    Settings entries = loaded.settings;
    entries.PWD = field;
    const SaveOutcome outcome = settings.save(entries, decision);
    EXPECT_TRUE(outcome.settingsWritten);
    const std::optional<PasswordState::Notice> notice = PasswordState::saved(decision, outcome);
    if (row.saveTitle == nullptr) {
        EXPECT_EQ(notice, std::nullopt) << notice->prompt.toStdString();
    } else {
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->title, QString::fromLatin1(row.saveTitle));
        EXPECT_FALSE(notice->error);
        EXPECT_TRUE(notice->prompt.contains(QStringLiteral("The keyring said: "))) << notice->prompt.toStdString();
        EXPECT_TRUE(notice->prompt.contains(QStringLiteral("The other settings were saved.")))
            << notice->prompt.toStdString();
    }

    // What the keyring holds now, unlocked for the look if it still is
    // locked (a kept password leaves the unlock to the look); no plain
    // password is left in any case.
    if (row.saved == Saved::Locked) {
        EXPECT_EQ(session->answersLeft(), decision == PasswordSave::Keep) << "the keyring was asked or not as decided";
        if (row.refusedAtSave) {
            session->answerWith(QString::fromLatin1(KeyringSession::loginPassword));
        }
    }
    EXPECT_EQ(store->keyringSecret(), row.keyringAfter);
    EXPECT_FALSE(store->hasKey(QStringLiteral("PWD")));
    EXPECT_FALSE(store->fileBytes().contains(typedText.toUtf8()));
    EXPECT_FALSE(store->fileBytes().contains(plain.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordStateTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& each) { return std::string(each.param.name); });

// The save's own failure is said as such, with the password's beside it.
TEST(PasswordStateSaved, ASettingsStoreThatFailsIsAnErrorThatNamesThePasswordToo)
{
    SaveOutcome outcome;
    outcome.settingsWritten = false;
    outcome.settingsError = QStringLiteral("The settings could not be written to /x/y.conf.");
    outcome.passwordStored = false;
    outcome.passwordError = QStringLiteral("No keyring.");
    const std::optional<PasswordState::Notice> notice = PasswordState::saved(PasswordSave::Write, outcome);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->title, QStringLiteral("Error saving settings:"));
    EXPECT_TRUE(notice->error);
    EXPECT_EQ(notice->prompt, QStringLiteral("The settings could not be written to /x/y.conf.\r\n"
                                             "The password could not be stored securely, so it was not saved.\r\n"
                                             "The keyring said: No keyring.\r\n"
                                             "The fields keep their values; save again once the store can be "
                                             "written."));
}

} // namespace
