// The window's password against a real gnome-keyring in each test's own
// session: locked at load, never answering, asking for a first keyring's
// password. gcr's mock prompter answers the keyring's prompts as the user.
#include "KeyringSession.h"
#include "WindowTest.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

// How long the keyring may answer nothing before the window gives up on
// it; the user's answers below come later than that.
constexpr auto silence = 1000ms;
constexpr auto userThinks = 3000ms;
constexpr int didNotHang = 60000; // ms

const QString stored = QStringLiteral("stored-pw");

class KeyringTest : public WindowTest {
protected:
    void start(KeyringSession::Keyring keyring)
    {
        session.emplace(keyring);
        if (session->skipped()) {
            GTEST_SKIP() << session->error().toStdString();
        }
        ASSERT_TRUE(session->ready()) << session->error().toStdString();
    }

    frmMain& openKeyringWindow()
    {
        window.reset();
        window = std::make_unique<frmMain>(store.store(silence), boxes.seam());
        return *window;
    }

    bool waitForPassword() const
    {
        return QTest::qWaitFor([this] { return !window->passwordLoading(); }, didNotHang);
    }

    bool waitForBoxes(std::size_t count) const
    {
        return QTest::qWaitFor([&] { return boxes.shown().size() >= count; }, didNotHang);
    }

    QLineEdit* password() const { return control<QLineEdit>("txtPWD"); }

    void typePassword(const QString& text) const
    {
        password()->setFocus();
        QTest::keyClick(password(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(password(), text);
    }

    // Clicks Save Settings and counts the timer events the window's event
    // loop ran before the click returned.
    int saveCountingEvents() const
    {
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        click("cmdSaveSettings");
        return ticks;
    }

    std::optional<KeyringSession> session;
};

// The saved password in the login keyring, which is then locked.
class LockedKeyringTest : public KeyringTest {
protected:
    void SetUp() override
    {
        start(KeyringSession::Keyring::Unlocked);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        store.setKeyringSecret(stored);
        store.setKey(QStringLiteral("DSN"), QStringLiteral("CRM"));
        ASSERT_TRUE(session->lock());
        session->setAnswerDelay(userThinks);
    }
};

TEST_F(LockedKeyringTest, TheWindowOpensAtOnceAndTakesThePasswordWhenTheUserUnlocks)
{
    session->answerWith(QString::fromLatin1(KeyringSession::loginPassword));
    openKeyringWindow();
    EXPECT_TRUE(window->passwordLoading()) << "the window waited for the keyring";
    EXPECT_EQ(control<QLineEdit>("txtDSN")->text(), QStringLiteral("CRM"));
    EXPECT_EQ(password()->text(), QString());
    showActive();

    ASSERT_TRUE(waitForPassword());
    EXPECT_FALSE(session->answersLeft()) << "the keyring never asked to be unlocked";
    EXPECT_EQ(password()->text(), stored);
    EXPECT_TRUE(boxes.shown().empty());

    click("cmdSaveSettings");
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(store.keyringSecret(), stored);
    EXPECT_FALSE(store.hasKey(QStringLiteral("PWD")));
}

TEST_F(LockedKeyringTest, ASaveWhileTheUnlockPromptIsOpenWaitsForTheUser)
{
    session->answerWith(QString::fromLatin1(KeyringSession::loginPassword));
    openKeyringWindow();
    showActive();
    ASSERT_TRUE(window->passwordLoading());

    EXPECT_GT(saveCountingEvents(), 0) << "the window stopped processing events";
    EXPECT_FALSE(window->passwordLoading());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(password()->text(), stored);
    EXPECT_EQ(store.keyringSecret(), stored) << "the save replaced the password it had not read";
}

TEST_F(LockedKeyringTest, ADismissedUnlockIsSaidOnceAndSaveKeepsTheStoredPassword)
{
    session->dismiss();
    boxes.answer(MessageBoxAnswer::Ok);
    openKeyringWindow();
    showActive();
    ASSERT_TRUE(waitForPassword());
    ASSERT_TRUE(waitForBoxes(1));
    const MessageBoxRequest& box = boxes.shown().front();
    EXPECT_EQ(box.title, QStringLiteral("Password not loaded:"));
    EXPECT_EQ(box.icon, MessageBoxIcon::Information);
    EXPECT_TRUE(box.prompt.contains(QStringLiteral("The keyring said: The keyring is locked")))
        << box.prompt.toStdString();
    EXPECT_EQ(password()->text(), QString());

    click("cmdSaveSettings");
    EXPECT_EQ(boxes.shown().size(), 1u) << "the save said something of a password it left alone";
    EXPECT_EQ(store.key(QStringLiteral("DSN")), QStringLiteral("CRM"));
    session->answerWith(QString::fromLatin1(KeyringSession::loginPassword)); // to read it here
    EXPECT_EQ(store.keyringSecret(), stored);
}

TEST_F(LockedKeyringTest, APasswordTypedAfterAFailedLoadIsSaved)
{
    session->dismiss();
    boxes.answer(MessageBoxAnswer::Ok);
    openKeyringWindow();
    showActive();
    ASSERT_TRUE(waitForPassword());
    ASSERT_TRUE(waitForBoxes(1));

    typePassword(QStringLiteral("typed-pw"));
    session->answerWith(QString::fromLatin1(KeyringSession::loginPassword)); // the write unlocks it
    click("cmdSaveSettings");
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(session->answersLeft());
    EXPECT_EQ(store.keyringSecret(), QStringLiteral("typed-pw"));
}

// The keyring process stopped where it is: it owns its name on the bus and
// answers nothing.
class SilentKeyringTest : public KeyringTest {
protected:
    void SetUp() override
    {
        start(KeyringSession::Keyring::Unlocked);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        store.setKeyringSecret(stored);
        session->freeze();
    }
};

TEST_F(SilentKeyringTest, IsGivenUpOnAndNeverGetsAPasswordLater)
{
    boxes.answer(MessageBoxAnswer::Ok);
    openKeyringWindow();
    showActive();
    ASSERT_TRUE(waitForPassword());
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Password not loaded:"));
    EXPECT_TRUE(boxes.shown()[0].prompt.contains(QStringLiteral("did not answer")))
        << boxes.shown()[0].prompt.toStdString();
    EXPECT_EQ(password()->text(), QString());

    // Untyped, the password is left alone: the settings are saved at once.
    click("cmdSaveSettings");
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(store.hasKey(QStringLiteral("DSN")));

    typePassword(QStringLiteral("typed-pw"));
    boxes.answer(MessageBoxAnswer::Ok);
    EXPECT_GT(saveCountingEvents(), 0);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("Password not saved:"));
    EXPECT_TRUE(boxes.shown()[1].prompt.contains(QStringLiteral("did not answer")))
        << boxes.shown()[1].prompt.toStdString();

    // Awake again, the keyring still holds the old password: nothing was
    // sent to it that it could carry out late.
    session->thaw();
    EXPECT_EQ(store.keyringSecret(), stored);
}

// No keyring yet: the first write makes gnome-keyring ask for the new
// keyring's password.
class FirstUseKeyringTest : public KeyringTest {
protected:
    void SetUp() override
    {
        start(KeyringSession::Keyring::FirstUse);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        session->setAnswerDelay(userThinks);
    }

    void openAndType()
    {
        openKeyringWindow();
        showActive();
        ASSERT_TRUE(waitForPassword());
        EXPECT_TRUE(boxes.shown().empty()) << "no password saved is nothing to say";
        typePassword(QStringLiteral("first-pw"));
    }
};

TEST_F(FirstUseKeyringTest, TheSaveWaitsForTheUsersAnswerAndSaysNothing)
{
    session->answerWith(QStringLiteral("new-keyring-pw"));
    openAndType();
    EXPECT_GT(saveCountingEvents(), 0) << "the window stopped processing events";
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.shown());
    EXPECT_FALSE(session->answersLeft()) << "no new keyring was asked for";
    EXPECT_EQ(store.keyringSecret(), QStringLiteral("first-pw"));
}

TEST_F(FirstUseKeyringTest, ADismissedPromptIsSaidAndNothingIsStoredLater)
{
    session->dismiss();
    openAndType();
    boxes.answer(MessageBoxAnswer::Ok);
    click("cmdSaveSettings");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Password not saved:"));
    EXPECT_FALSE(session->answersLeft());
    EXPECT_EQ(store.keyringSecret(), std::nullopt);
    EXPECT_EQ(store.filesContaining(QStringLiteral("first-pw")), QStringList());
}

} // namespace
