// Runs without a reachable keyring: its D-Bus session address leads nowhere.
#include "WindowTest.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QLocalServer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {

class NoKeyringTest : public WindowTest {
protected:
    void SetUp() override
    {
        // Reads through the real keyring code first. A keyring that does answer would make these
        // tests meaningless, and a fatal failure in SetUp() keeps the test's body from running.
        const KeyringPassword::Outcome probe = store.store().keyring().read();
        ASSERT_EQ(probe.status, KeyringPassword::Status::Failed) << "this suite needs the keyring out of reach";
    }

    // Waits for the window's read of the keyring to fail, which it says.
    MessageBoxRequest takeTheLoadsBox()
    {
        // Given before the wait, because the box can open while qWaitFor() runs the event loop.
        boxes.answer(MessageBoxAnswer::Ok);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->passwordLoading(); }, 30000));
        EXPECT_EQ(boxes.shown().size(), 1u);
        // The EXPECT above does not leave the function, and an ASSERT cannot be used in one that
        // returns a value. Without a box, an empty one is returned, as front() on an empty list is
        // undefined.
        return boxes.shown().empty() ? MessageBoxRequest{} : boxes.shown().front();
    }
};

TEST_F(NoKeyringTest, LoadSaysTheKeyringCouldNotBeReadAndShowsAPlainPassword)
{
    store.setKey(QStringLiteral("PWD"), QStringLiteral("legacy-pw"));
    store.setKey(QStringLiteral("DSN"), QStringLiteral("CRM"));
    openWindow();
    // Checked before waiting for the keyring's failure: the plain values come from the settings
    // and do not depend on its answer.
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("txtPWD"))->text(), QStringLiteral("legacy-pw"));
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("txtDSN"))->text(), QStringLiteral("CRM"));
    const MessageBoxRequest box = takeTheLoadsBox();
    EXPECT_EQ(box.title, QStringLiteral("Password not loaded:"));
    EXPECT_EQ(box.icon, MessageBoxIcon::Information);
    // Only the fixed start is compared, since what follows is the keyring's own error text and
    // differs between systems.
    EXPECT_TRUE(box.prompt.startsWith(QStringLiteral("The saved password could not be read from the keyring.\r\n"
                                                     "The keyring said: ")))
        << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.contains(QStringLiteral("older version"))) << box.prompt.toStdString();
    EXPECT_FALSE(box.prompt.contains(QStringLiteral("legacy-pw")));
}

TEST_F(NoKeyringTest, APasswordTypedBeforeTheReadFailedIsNotToldAbout)
{
    openWindow();
    // Set before this test runs the event loop to wait, so the text is already there when the
    // failure is handled. Compare takeTheLoadsBox(), which expects a box for the same failure with
    // nothing typed.
    window->findChild<QLineEdit*>(QStringLiteral("txtPWD"))->setText(QStringLiteral("typed"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->passwordLoading(); }, 30000));
    EXPECT_TRUE(boxes.shown().empty());
}

// No plain password survives a save, and the file is the user's alone.
TEST_F(NoKeyringTest, SaveRemovesThePlainPasswordSaysItWasNotSavedAndKeepsTheFilePrivate)
{
    store.setKey(QStringLiteral("PWD"), QStringLiteral("plain-pw-of-an-older-version"));
    // Opens the file to group and others, so that the check of its permissions at the end proves
    // that the save narrowed them. It follows setKey(), as permissions can only be set on a file
    // that exists.
    QFile::setPermissions(store.location(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther |
                                                QFile::ReadUser | QFile::WriteUser);
    openWindow();
    // Takes the box of the failed load first, so that the save's box is the second one and back()
    // finds it.
    takeTheLoadsBox();
    window->findChild<QLineEdit*>(QStringLiteral("txtDSN"))->setText(QStringLiteral("NEWDSN"));
    // Differs from the plain password set above, so the searches below can tell a leak of the
    // typed password from a leftover of the old one.
    window->findChild<QLineEdit*>(QStringLiteral("txtPWD"))->setText(QStringLiteral("Top-S3cret-pw"));
    boxes.answer(MessageBoxAnswer::Ok);

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSaveSettings")), Qt::LeftButton);

    ASSERT_EQ(boxes.shown().size(), 2u);
    const MessageBoxRequest& box = boxes.shown().back();
    EXPECT_EQ(box.title, QStringLiteral("Password not saved:"));
    EXPECT_EQ(box.icon, MessageBoxIcon::Information);
    EXPECT_EQ(box.buttons, MessageBoxButtons::Ok);
    EXPECT_TRUE(box.prompt.startsWith(QStringLiteral("The password could not be stored securely")))
        << box.prompt.toStdString();
    EXPECT_FALSE(box.prompt.contains(QStringLiteral("Top-S3cret-pw")));

    EXPECT_EQ(store.filesContaining(QStringLiteral("Top-S3cret-pw")), QStringList());
    EXPECT_FALSE(store.hasKey(QStringLiteral("PWD")));
    EXPECT_EQ(store.filesContaining(QStringLiteral("plain-pw-of-an-older-version")), QStringList());
    // Mode 0600. Qt reports the owner's rights a second time as the User flags when the current
    // user owns the file, so both sets are expected.
    EXPECT_EQ(QFileInfo(store.location()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(store.key(QStringLiteral("DSN")), QStringLiteral("NEWDSN"));
    // The test set none of these keys itself: they show that a password that could not be stored
    // does not keep the other settings from being written.
    for (const char* key :
         {"UID", "Table Owner", "DB Alias", "Output File", "Command Line", "QVR Directory", "User Tables", "DB Type"}) {
        EXPECT_TRUE(store.hasKey(QString::fromLatin1(key))) << key;
    }
}

// A keyring that takes the connection and never answers: load gives up after
// its timeout and uses what the settings store has.
TEST(SlowKeyringTest, LoadDoesNotWaitForAKeyringThatNeverAnswers)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The system completes connections to a listening socket, but nothing here ever writes a
    // reply, so a client waits in the D-Bus handshake. Declared after the folder, the server
    // closes before its folder is removed.
    QLocalServer silentBus;
    ASSERT_TRUE(silentBus.listen(folder.filePath(QStringLiteral("bus"))));
    // An absolute name is used by QLocalServer as the socket's path, so the address repeats it. It
    // has to be set before anything in this process connects to the session bus, as the first one
    // is kept.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath(QStringLiteral("bus")).toLocal8Bit());

    TestStore store(false);
    store.setKey(QStringLiteral("PWD"), QStringLiteral("plain-pw"));
    store.setKey(QStringLiteral("UID"), QStringLiteral("someone"));
    // With a limit of 300 ms the load must still return, with both values taken from the settings.
    const Settings loaded = store.store(std::chrono::milliseconds(300)).load().settings;
    EXPECT_EQ(loaded.PWD, QStringLiteral("plain-pw"));
    EXPECT_EQ(loaded.UID, QStringLiteral("someone"));
}

} // namespace
