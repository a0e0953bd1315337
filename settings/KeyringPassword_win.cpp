/*
 * Stores, reads and deletes one secret as a generic credential of the Windows Credential Manager,
 * calling its API directly. Each operation finds the entry by the same target name, built from
 * service and key, and turns a Windows error code into an outcome through one shared helper. The
 * read that takes a handler runs the blocking read first and defers only the delivery.
 */
#include "KeyringPassword.h"

#include "SystemText.h"

#include <QTimer>

#include <windows.h>
#include <wincred.h>

#include <string>
#include <utility>

// The Credential Manager answers at once, so no call waits for silence.
namespace {

using Outcome = KeyringPassword::Outcome;
using Status = KeyringPassword::Status;

// A generic credential named "<service>/<key>", its user name the key.
std::wstring targetName(const QString& service, const QString& key)
{
    // Changing this format would leave passwords already stored under the old name unreachable.
    return (service + u'/' + key).toStdWString();
}

Outcome failed(const char* what, DWORD code)
{
    Outcome outcome;
    // A missing entry is an ordinary answer, so it carries no error text.
    outcome.status = code == ERROR_NOT_FOUND ? Status::NotFound : Status::Failed;
    if (outcome.status == Status::Failed)
        outcome.error = QStringLiteral("The Credential Manager could not %1 the password: %2")
                            .arg(QLatin1String(what), QString::fromStdString(systemText(code)));
    return outcome;
}

} // namespace

KeyringPassword::Outcome KeyringPassword::read() const
{
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(targetName(service_, key_).c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return failed("read", GetLastError());
    Outcome outcome;
    outcome.status = Status::Done;
    // Stored as UTF-16 without a terminator.
    outcome.password = QString::fromUtf16(reinterpret_cast<const char16_t*>(credential->CredentialBlob),
                                          static_cast<qsizetype>(credential->CredentialBlobSize / sizeof(char16_t)));
    // Wiped before CredFree releases the buffer; the copy in the outcome remains.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return outcome;
}

KeyringPassword::Outcome KeyringPassword::write(const QString& password) const
{
    std::wstring target = targetName(service_, key_);
    std::wstring user = key_.toStdWString();
    // wchar_t is two bytes on Windows, so 8 UTF-16 units give a blob of 16 bytes, which read()
    // divides back to 8.
    std::wstring blob = password.toStdWString();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    // The credential only points into these local strings, so they must outlive CredWriteW.
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    // Kept for this user on this computer, across logons.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0);
    // Taken before any other call can replace the thread's last error.
    const DWORD code = GetLastError();
    SecureZeroMemory(blob.data(), blob.size() * sizeof(wchar_t));
    if (!written)
        return failed("store", code);
    Outcome outcome;
    outcome.status = Status::Done;
    return outcome;
}

KeyringPassword::Outcome KeyringPassword::remove() const
{
    if (!CredDeleteW(targetName(service_, key_).c_str(), CRED_TYPE_GENERIC, 0))
        return failed("remove", GetLastError());
    Outcome outcome;
    outcome.status = Status::Done;
    return outcome;
}

void KeyringPassword::read(QObject* receiver, Handler done) const
{
    // read() runs here, while the capture is built, so the handler needs nothing from this object
    // later.
    QTimer::singleShot(0, receiver, [outcome = read(), done = std::move(done)] { done(outcome); });
}
