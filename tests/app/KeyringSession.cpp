// GLib first: its headers use the word "signals", which Qt defines as a macro.
#include <gio/gio.h>

#include "KeyringSession.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <type_traits>

namespace {

// The mock prompter of libgcr-base, which gnome-keyring itself uses; its
// functions are taken from the library as it is installed with the keyring.
struct MockPrompter {
    // Filled by load() and null before that, so a call through one of these needs a load() that
    // succeeded. The signatures are written out by hand, since dlsym() checks no types: they must
    // match the library's own.
    const char* (*start)() = nullptr;
    void (*stop)() = nullptr;
    // The property names and values after the password end with a null pointer, as in other
    // GLib-style variadic functions.
    void (*expectPasswordOk)(const char* password, const char* firstProperty, ...) = nullptr;
    void (*expectPasswordCancel)() = nullptr;
    void (*setDelay)(unsigned milliseconds) = nullptr;
    int (*isExpecting)() = nullptr;

    QString load()
    {
        // The handle is never closed: the pointers taken from it are used up to the session's
        // destructor, and closing it could unload the code behind them.
        void* library = dlopen("libgcr-base-3.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return QStringLiteral("libgcr-base-3.so.1 (gnome-keyring's prompt library) not found: ") +
                   QString::fromLocal8Bit(dlerror());
        }
        // Casts the symbol to whatever function type the member has, so one lambda serves
        // differing signatures. It returns false for a missing symbol, and the chain of || below
        // then stops there, leaving the later members null.
        const auto take = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        if (!take(start, "gcr_mock_prompter_start") || !take(stop, "gcr_mock_prompter_stop") ||
            !take(expectPasswordOk, "gcr_mock_prompter_expect_password_ok") ||
            !take(expectPasswordCancel, "gcr_mock_prompter_expect_password_cancel") ||
            !take(setDelay, "gcr_mock_prompter_set_delay_msec") ||
            !take(isExpecting, "gcr_mock_prompter_is_expecting")) {
            return QStringLiteral("libgcr-base-3.so.1 has no mock prompter");
        }
        return {};
    }
};

// One table for the process, made at the first call. The methods that set answers go through it
// without a check, so they need a session that is ready().
MockPrompter& prompter()
{
    static MockPrompter instance;
    return instance;
}

// Set by the first session and never cleared: a session whose setup failed uses up the process's
// one chance too.
std::atomic<bool> sessionStarted{false};

const char* const busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

KeyringSession::KeyringSession(Keyring keyring)
{
    // exchange() sets the flag and returns its old value in one step: the first session reads
    // false and goes on, a later one reads true and stops here. It sets error_ as well, so a
    // skipped session is also not ready().
    if (sessionStarted.exchange(true)) {
        skipped_ = true;
        error_ = QStringLiteral("this process already had its keyring session: run one test per process "
                                "(ctest does, or --gtest_filter)");
        return;
    }
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QDir folder(folder_.path());
    for (const char* sub : {"runtime", "data", "home"}) {
        folder.mkpath(QString::fromLatin1(sub));
    }
    // The XDG base directory rules want the runtime folder open to its owner alone, which is mode
    // 0700.
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString socket = folder.filePath(QStringLiteral("bus"));
    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(QString::fromLatin1(busConfig).arg(socket).toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // QFile buffers what is written. Closing it puts the whole text on disk before dbus-daemon
    // reads it.
    config.close();
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --nofork keeps the daemon as our direct child, so that the destructor can end it. The
    // address comes on standard output, which is why only the error channel is forwarded above.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName(),
                QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted() || !bus_.waitForReadyRead(20000)) {
        error_ = QStringLiteral("dbus-daemon did not start (package dbus)");
        return;
    }
    const QByteArray address = bus_.readLine().trimmed();
    // Must come before the first use of GDBus in the process, which keeps the bus it finds then.
    // The gdbus tool started by run() inherits the variable too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // The process's GDBus connection to it, which libsecret uses too, must
    // not end the process when the bus goes at the end of the test. GDBus
    // keeps it only while someone holds it: held for the process's life.
    GError* failure = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (connection == nullptr) {
        error_ = QStringLiteral("cannot connect to the test's bus: ") + QString::fromUtf8(failure->message);
        g_error_free(failure);
        return;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    if (error_ = prompter().load(); !error_.isEmpty()) {
        return;
    }
    // Started before the daemon, because the name it returns goes into the daemon's environment
    // below. prompter_ is set only after it, so the destructor stops no prompter that was not
    // started.
    const QString prompterName = QString::fromUtf8(prompter().start());
    prompter_ = true;

    // The folders point into the temporary folder, so the daemon neither reads nor changes the
    // keyrings of whoever runs the tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("GNOME_KEYRING_TEST_PROMPTER"), prompterName);
    keyring_.setProcessEnvironment(environment);
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing here reads the daemon's output, so it is dropped rather than collected in QProcess's
    // buffer.
    keyring_.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (keyring == Keyring::Unlocked) {
        // With this option the daemon reads the login password from its standard input, which is
        // written once it has started.
        arguments << QStringLiteral("--unlock");
    }
    keyring_.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!keyring_.waitForStarted()) {
        error_ = QStringLiteral("gnome-keyring-daemon did not start (package gnome-keyring)");
        return;
    }
    if (keyring == Keyring::Unlocked) {
        keyring_.write(loginPassword);
        keyring_.waitForBytesWritten();
    }
    // The end of input marks the end of the password, which is sent without a newline. A FirstUse
    // daemon simply gets an empty input.
    keyring_.closeWriteChannel();
    // A started process is not yet a reachable service, so this waits until the name has an owner.
    // The tool's limit of 20 s lies below the 30 s of run(), so the tool normally gives up by
    // itself first.
    if (!run({QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout=20"),
              QStringLiteral("org.freedesktop.secrets")})) {
        error_ = QStringLiteral("the keyring did not come on the bus");
    }
}

KeyringSession::~KeyringSession()
{
    // A stopped process does not act on SIGTERM until it is continued: without this, a frozen
    // keyring would use up the 10 s below and have to be killed.
    thaw();
    if (prompter_) {
        prompter().stop();
    }
    // The keyring goes before the bus it is connected to. Processes that never started, as after
    // an early return of the constructor, are passed over.
    for (QProcess* process : {&keyring_, &bus_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
}

bool KeyringSession::run(const QStringList& gdbusArguments, QString* output)
{
    QProcess gdbus;
    gdbus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gdbus.start(QStringLiteral("gdbus"), gdbusArguments);
    // Also false when the tool could not be started. If it is still running after 30 s, QProcess's
    // destructor kills it on return. `output` is written only on success.
    if (!gdbus.waitForFinished(30000) || gdbus.exitStatus() != QProcess::NormalExit || gdbus.exitCode() != 0) {
        return false;
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(gdbus.readAllStandardOutput());
    }
    return true;
}

bool KeyringSession::lock()
{
    QString answer;
    // The call can succeed without locking anything, since the service replies with the list of
    // objects it locked. Only a reply that names the login collection counts.
    return run({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("['/org/freedesktop/secrets/collection/login']")},
               &answer) &&
           answer.contains(QStringLiteral("/collection/login"));
}

void KeyringSession::freeze()
{
    // processId() is 0 for a process that is not running, and kill(0, SIGSTOP) would stop the
    // test's own process group. frozen_ is set only when the signal was sent, so thaw() continues
    // only what was stopped.
    if (!frozen_ && keyring_.state() == QProcess::Running) {
        frozen_ = ::kill(static_cast<pid_t>(keyring_.processId()), SIGSTOP) == 0;
    }
}

void KeyringSession::thaw()
{
    if (frozen_) {
        ::kill(static_cast<pid_t>(keyring_.processId()), SIGCONT);
        frozen_ = false;
    }
}

void KeyringSession::answerWith(const QString& password)
{
    // The null ends the property list at once: the answer is given whatever the prompt's
    // properties are.
    prompter().expectPasswordOk(password.toUtf8().constData(), nullptr);
}

void KeyringSession::dismiss()
{
    prompter().expectPasswordCancel();
}

void KeyringSession::setAnswerDelay(std::chrono::milliseconds delay)
{
    // The delay must not be negative and must fit an unsigned: 3000ms is passed as 3000, while
    // -1ms would wrap to a huge wait.
    prompter().setDelay(static_cast<unsigned>(delay.count()));
}

bool KeyringSession::answersLeft() const
{
    return prompter().isExpecting() != 0;
}
