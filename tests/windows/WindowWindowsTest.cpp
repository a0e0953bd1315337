// The window under Wine: a real frmMain over a store of its own in Wine's
// registry and Credential Manager, extracting through Wine's ODBC from an
// SQLite database, against relvanta-extract.exe given the same entries.
//
// Two runs of this binary: on the minimal platform (every test but
// WindowsDesktopWindow.*), and on the windows platform with DISPLAY set to
// a private X server (WindowsDesktopWindow.* alone).
#include "WineOdbc.h"
#include "CaptionMeasure.h"

#include "MessageBoxSeam.h"
#include "PanelStatusBar.h"
#include "ScriptedBoxes.h"
#include "SettingsStore.h"
#include "WindowText.h"
#include "frmMain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <windows.h>
#include <wincred.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const QString crlf = QStringLiteral("\r\n");

MessageBoxRequest closingQuestion()
{
    return {QStringLiteral("Finished exporting relationships and keys.") + crlf +
                QStringLiteral("Would you like to import to Vaultline?"),
            QStringLiteral("Finished:"), MessageBoxIcon::Question, MessageBoxButtons::YesNo, MessageBoxAnswer::Yes};
}

MessageBoxRequest fileSaved(const QString& outputFile)
{
    return {QStringLiteral("Relationship and primary key import file") + crlf + QStringLiteral("saved to ") +
                outputFile,
            QStringLiteral("File Saved:"), MessageBoxIcon::Information, MessageBoxButtons::Ok, MessageBoxAnswer::Ok};
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// A settings store no other test process uses: its keys under
// HKCU\Software\<organisation>\<application> and its password as the
// generic credential "<application>/PWD", both removed at the end.
class OwnStore {
public:
    OwnStore()
        : organisation_(QStringLiteral("RelvantaWindowTest%1").arg(GetCurrentProcessId())),
          application_(QStringLiteral("Window%1").arg(++counter_))
    {
    }
    ~OwnStore()
    {
        SettingsStore(organisation_, application_).keyring().remove();
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + organisation_.toStdWString()).c_str());
    }
    OwnStore(const OwnStore&) = delete;
    OwnStore& operator=(const OwnStore&) = delete;

    SettingsStore store() const { return SettingsStore(organisation_, application_); }

    // Whether anything of the store is in the registry.
    bool inRegistry() const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\" + organisation_.toStdWString()).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // A value of section SETTINGS, written as the registry holds it.
    void setKey(const std::wstring& name, const std::wstring& text) const
    {
        const std::wstring key =
            L"Software\\" + organisation_.toStdWString() + L"\\" + application_.toStdWString() + L"\\SETTINGS";
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    void setSavedPassword(std::wstring secret) const
    {
        std::wstring target = application_.toStdWString() + L"/PWD";
        std::wstring user = L"PWD";
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.UserName = user.data();
        credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
    }

private:
    static inline int counter_ = 0;
    QString organisation_;
    QString application_;
};

// relvanta-extract.exe beside this suite, started with CreateProcess; its
// exit status.
DWORD runExtract(const std::wstring& arguments)
{
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring program = (std::filesystem::path(own).parent_path() / L"relvanta-extract.exe").wstring();
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return 0xFFFFFFFF;
    }
    // Generous: only to prove that it ends.
    const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "relvanta-extract.exe did not end";
    DWORD status = 0xFFFFFFFF;
    if (waited == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

std::wstring quoted(const std::string& text)
{
    return L"\"" + std::filesystem::path(text).wstring() + L"\"";
}

// Each test opens its own window over its own store and leaves no
// top-level widget behind.
class WindowFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList left;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            left << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
        }
        EXPECT_TRUE(left.isEmpty()) << "top-level widgets left behind: "
                                    << left.join(QLatin1String(", ")).toStdString();
    }

    // Opens and shows the window; its boxes are scripted, or real ones.
    void open(bool realBoxes = false)
    {
        window =
            realBoxes ? std::make_unique<frmMain>(own.store()) : std::make_unique<frmMain>(own.store(), boxes.seam());
        // The Credential Manager's answer comes from the event loop.
        if (window->passwordLoading()) {
            QSignalSpy loaded(window.get(), &frmMain::passwordLoaded);
            ASSERT_TRUE(loaded.wait(20000)) << "the saved password was never read";
        }
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename Widget>
    Widget* control(const char* name) const
    {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "no " << Widget::staticMetaObject.className() << " " << name;
        return widget;
    }

    QString panel(int number) const { return control<PanelStatusBar>("StatusBar1")->panelText(number); }
    bool extractEnabled() const { return control<QPushButton>("cmdExtract")->isEnabled(); }
    void click(const char* name) const { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }

    OwnStore own;
    ScriptedBoxes boxes;
    std::unique_ptr<frmMain> window;
};

class WindowsWindow : public WindowFixture { };

TEST_F(WindowsWindow, OpensReadyWithItsControlsAndWhatTheStoreHolds)
{
    own.setKey(L"DSN", L"CRM from the registry");
    own.setKey(L"DB Alias", L"CLARIFY2");
    own.setSavedPassword(L"s3cr\u00e9t");
    open();

    struct Caption {
        const char* name;
        QString text;
    };
    for (const Caption& button : {Caption{"cmdVerify", QStringLiteral("&Verify Connection")},
                                  Caption{"cmdExtract", QStringLiteral("&Extract Schema")},
                                  Caption{"cmdSaveSettings", QStringLiteral("&Save Settings")},
                                  Caption{"cmdDefaults", QStringLiteral("Load &Defaults")},
                                  Caption{"chkUserTables", QStringLiteral("Include user-defined \"x\" tables.")}}) {
        if (const auto* widget = control<QAbstractButton>(button.name)) {
            EXPECT_EQ(widget->text(), button.text) << button.name;
        }
    }
    for (const Caption& label :
         {Caption{"Label1", QStringLiteral("Data Source Name:")}, Caption{"Label12", QStringLiteral("Database Type:")},
          Caption{"Label10", QStringLiteral("Output File:")}, Caption{"Label2", QStringLiteral("Read Relations:")}}) {
        if (const auto* widget = control<QLabel>(label.name)) {
            EXPECT_EQ(widget->text(), label.text) << label.name;
        }
    }
    for (const char* name : {"txtDSN", "txtUID", "txtPWD", "txtQVRDirectory", "txtDBAlias", "txtOutputFile"}) {
        control<QLineEdit>(name);
    }
    control<QPlainTextEdit>("txtCommandLine");
    for (const char* name : {"ProgressBar1", "ProgressBar2", "ProgressBar3"}) {
        control<QProgressBar>(name);
    }
    if (const auto* dbType = control<QComboBox>("cboDBType")) {
        ASSERT_EQ(dbType->count(), 2);
        EXPECT_EQ(dbType->itemText(0), QStringLiteral("Oracle"));
        EXPECT_EQ(dbType->itemText(1), QStringLiteral("MS SQL"));
    }

    EXPECT_EQ(panel(1), QStringLiteral("Ready..."));
    EXPECT_FALSE(extractEnabled());
    // The fields as Wine's registry and Credential Manager hold them.
    EXPECT_EQ(control<QLineEdit>("txtDSN")->text(), QStringLiteral("CRM from the registry"));
    EXPECT_EQ(control<QLineEdit>("txtDBAlias")->text(), QStringLiteral("CLARIFY2"));
    EXPECT_EQ(control<QLineEdit>("txtPWD")->text(), QStringLiteral("s3cr\u00e9t"));
    EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.shown());
}

// Opened, typed into and closed without a save: the registry stays as it
// was. A save then makes the key.
TEST_F(WindowsWindow, OpenedAndClosedWithoutASaveItWritesNothingToTheRegistry)
{
    ASSERT_FALSE(own.inRegistry());
    open();
    control<QLineEdit>("txtDSN")->setText(QStringLiteral("typed, never saved"));
    window->close();
    window.reset();
    EXPECT_FALSE(own.inRegistry());

    open();
    boxes.answer(MessageBoxAnswer::Ok); // "Settings saved"
    click("cmdSaveSettings");
    EXPECT_TRUE(own.inRegistry());
}

// Kernel32's; MinGW's werapi.h does not compile on its own.
extern "C" HRESULT WINAPI WerGetFlags(HANDLE hProcess, PDWORD pdwFlags);

// From the window's load on the process holds the password: a crash then
// does not invoke Windows Error Reporting, and a report made all the same
// leaves out the heap. Wine keeps no reporting flags of its own; where it
// gives them, they must say so.
TEST_F(WindowsWindow, FromItsLoadOnACrashIsKeptOutOfErrorReports)
{
    SetErrorMode(GetErrorMode() & ~static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
    own.setSavedPassword(L"s3cr\u00e9t");
    open();
    EXPECT_NE(GetErrorMode() & SEM_NOGPFAULTERRORBOX, 0u);
    DWORD flags = 0;
    if (SUCCEEDED(WerGetFlags(GetCurrentProcess(), &flags))) {
        EXPECT_NE(flags & 1u, 0u) << "WER_FAULT_REPORTING_FLAG_NOHEAP";
    }
}

TEST_F(WindowsWindow, ExtractsTheWorkedExampleByteForByteAsTheCommandLineDoes)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder folder;
    const QString fromWindow = qt(folder.file("window.txt"));
    const std::string fromCommandLine = folder.file("command line.txt");
    open();

    control<QLineEdit>("txtDSN")->setText(qt(db.dsn()));
    control<QLineEdit>("txtUID")->clear();
    control<QLineEdit>("txtPWD")->clear();
    auto* dbType = control<QComboBox>("cboDBType");
    dbType->setCurrentIndex(dbType->findText(QStringLiteral("MS SQL")));
    ASSERT_EQ(dbType->currentText(), QStringLiteral("MS SQL"));
    control<QComboBox>("cboOwner")->setEditText(QStringLiteral("sa"));
    control<QLineEdit>("txtDBAlias")->setText(QStringLiteral("salesdb"));
    control<QLineEdit>("txtOutputFile")->setText(fromWindow);

    click("cmdVerify");
    EXPECT_EQ(panel(1), QStringLiteral("Connected to: '%1'").arg(qt(db.dsn())));
    ASSERT_TRUE(extractEnabled());

    boxes.answer(MessageBoxAnswer::No);
    boxes.answer(MessageBoxAnswer::Ok);
    click("cmdExtract");
    EXPECT_EQ(boxes.shown(), (std::vector<MessageBoxRequest>{closingQuestion(), fileSaved(fromWindow)}));
    EXPECT_EQ(panel(2), QStringLiteral("Finished Extraction..."));
    EXPECT_EQ(panel(3), QStringLiteral("Saved to: ") + fromWindow);
    EXPECT_FALSE(extractEnabled());
    const std::string windowFile = readBytes(fromWindow.toStdString());
    EXPECT_EQ(windowFile, fixtureBytes("worked-example.txt"));

    EXPECT_EQ(runExtract(L"--quiet --dsn " + quoted(db.dsn()) +
                         L" --db-type \"MS SQL\" --owner sa --alias salesdb"
                         L" --output " +
                         quoted(fromCommandLine)),
              0u);
    EXPECT_EQ(readBytes(fromCommandLine), windowFile);
}

// The window on Wine's own desktop, drawn on an X server: typed into,
// clicked, and its real message boxes answered with the mouse.
class WindowsDesktopWindow : public WindowFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("windows")) {
            GTEST_SKIP() << "needs -platform windows, not " << QGuiApplication::platformName().toStdString();
        }
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X display for Wine (DISPLAY is empty: cmake/windows-tests.sh starts Xvfb "
                            "when it is installed)";
        }
    }

    // Replaces the field's text as a user does: selects all and types.
    static void type(QWidget* field, const QString& text)
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
        } else {
            QTest::keyClicks(field, text);
        }
    }
};

// With Wine's own fonts (Tahoma for the dialog font, its bitmap MS Sans
// Serif) on the windows platform: every caption, label and drop-down entry
// whole, and the program's status texts whole in their panels.
TEST_F(WindowsDesktopWindow, EveryCaptionFitsItsControlWithTheFontsWindowsHas)
{
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) << "Wine's fonts are not installed (fonts-wine)";
    open();
    EXPECT_GE(window->font().pointSizeF(), 7.0) << "still readable";
    EXPECT_EQ(clippedControls(*window), QStringList()) << window->font().family().toStdString();
    auto* statusBar = control<PanelStatusBar>("StatusBar1");
    for (const PanelText& status : ownStatusTexts()) {
        statusBar->setPanelText(status.panel, status.text);
        EXPECT_EQ(statusBar->shownText(status.panel), status.text);
    }
}

// Every character the window shows, drawn as Wine draws it, has its strokes:
// the window's and the status bar's fonts are outline faces (no bitmap face,
// whose sizes are its own), and each character of the captions, entries,
// fields and status texts leaves the ink of the same character of its face at
// four times the size. Run in this suite's prefix (fonts-wine) and in two
// more (cmake/windows-tests.sh): the fonts a plain prefix has, and fonts-wine
// without Tahoma.
TEST_F(WindowsDesktopWindow, EveryTextIsDrawnWholeInAnOutlineFont)
{
    open();
    const QString family = QFontInfo(window->font()).family();
    SCOPED_TRACE(family.toStdString() + ' ' + std::to_string(window->font().pointSizeF()) + " pt");
    EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(family)) << "a bitmap face";
    EXPECT_GE(window->font().pointSizeF(), 7.0) << "still readable";
    EXPECT_EQ(clippedControls(*window), QStringList());
    EXPECT_EQ(undrawnControls(*window), QStringList());
    auto* statusBar = control<PanelStatusBar>("StatusBar1");
    EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(QFontInfo(statusBar->font()).family()))
        << QFontInfo(statusBar->font()).family().toStdString();
    QString statusTexts;
    for (const PanelText& status : ownStatusTexts()) {
        statusTexts += status.text;
    }
    EXPECT_EQ(undrawnCharacters(statusBar->font(), statusTexts), QStringList());
}

// Answers the real QMessageBoxes of a run, in turn, with the mouse, once
// each is the modal widget; notes their titles.
class BoxClicker {
public:
    explicit BoxClicker(std::vector<QMessageBox::StandardButton> presses) : presses_(std::move(presses))
    {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box == last_ || !box->isVisible() || pressed_ == presses_.size()) {
                return;
            }
            last_ = box;
            titles_ << box->windowTitle();
            QAbstractButton* button = box->button(presses_[pressed_++]);
            if (button == nullptr) {
                ADD_FAILURE() << "box \"" << box->windowTitle().toStdString() << "\" has no such button";
                box->reject();
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
        });
        timer_.start(20);
    }
    const QStringList& titles() const noexcept { return titles_; }

private:
    std::vector<QMessageBox::StandardButton> presses_;
    std::size_t pressed_ = 0;
    QPointer<QMessageBox> last_;
    QStringList titles_;
    QTimer timer_;
};

TEST_F(WindowsDesktopWindow, TypedIntoAndClickedItWritesTheWorkedExample)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder folder;
    const QString output = qt(folder.file("clfy2qvr.txt"));
    open(true);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    type(control<QLineEdit>("txtDSN"), qt(db.dsn()));
    type(control<QLineEdit>("txtUID"), {});
    type(control<QLineEdit>("txtPWD"), {});
    auto* dbType = control<QComboBox>("cboDBType");
    QTest::keyClicks(dbType, QStringLiteral("M"));
    ASSERT_EQ(dbType->currentText(), QStringLiteral("MS SQL"));
    type(control<QComboBox>("cboOwner")->lineEdit(), QStringLiteral("sa"));
    type(control<QLineEdit>("txtDBAlias"), QStringLiteral("salesdb"));
    type(control<QLineEdit>("txtOutputFile"), output);
    ASSERT_EQ(control<QLineEdit>("txtOutputFile")->text(), output);

    click("cmdVerify");
    EXPECT_EQ(panel(1), QStringLiteral("Connected to: '%1'").arg(qt(db.dsn())));
    ASSERT_TRUE(extractEnabled());

    BoxClicker clicker({QMessageBox::No, QMessageBox::Ok});
    click("cmdExtract");
    EXPECT_EQ(clicker.titles(), (QStringList{QStringLiteral("Finished:"), QStringLiteral("File Saved:")}));
    EXPECT_EQ(panel(3), QStringLiteral("Saved to: ") + output);
    EXPECT_EQ(readBytes(output.toStdString()), fixtureBytes("worked-example.txt"));
}

// Wine draws a desktop with the display of the explorer.exe that started it,
// and the test run's default desktop was started without one. On the
// windows platform with a display, the suite runs again as a child process
// on a desktop of its own, whose explorer.exe that child starts with its
// DISPLAY; a process takes its display driver from its first desktop.
DWORD runOnOwnDesktop()
{
    const std::wstring name = L"relvanta-window-tests-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop == nullptr) {
        std::fprintf(stderr, "no desktop of its own: error %lu\n", GetLastError());
        return 1;
    }
    SetEnvironmentVariableW(L"RELVANTA_OWN_DESKTOP", name.c_str());
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring commandLine = GetCommandLineW();
    std::wstring desktopName = L"WinSta0\\" + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.data();
    PROCESS_INFORMATION process{};
    DWORD status = 1;
    if (CreateProcessW(own, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        std::fprintf(stderr, "CreateProcess failed: error %lu\n", GetLastError());
    }
    CloseDesktop(desktop);
    return status;
}

} // namespace

// The platform comes from the command line (-platform, minimal when none
// is given), which QApplication reads: Wine passes no QT_* variable to a
// Windows program.
int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    std::string platform;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-platform") {
            platform = argv[i + 1];
        }
    }
    if (platform == "windows" && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("RELVANTA_OWN_DESKTOP")) {
        return static_cast<int>(runOnOwnDesktop());
    }
    static char option[] = "-platform";
    static char minimal[] = "minimal";
    if (platform.empty()) {
        arguments.insert(arguments.end(), {option, minimal});
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    ::testing::InitGoogleTest(&count, arguments.data());
    QApplication application(count, arguments.data());
    return RUN_ALL_TESTS();
}
