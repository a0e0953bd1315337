#include "KeyringPassword.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace {

using Outcome = KeyringPassword::Outcome;
using Status = KeyringPassword::Status;

// Starts the job and waits for it. A job that outlives the wait deletes
// itself when it finishes; its answer is then ignored.
Outcome runBounded(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text copy
    Outcome outcome;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        switch (done->error()) {
        case QKeychain::NoError:
            outcome.status = Status::Done;
            break;
        case QKeychain::EntryNotFound:
            outcome.status = Status::NotFound;
            break;
        default:
            outcome.status = Status::Failed;
            outcome.error = done->errorString();
            break;
        }
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
            outcome.password = reading->textData();
        }
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished) {
        outcome.status = Status::Failed;
        outcome.error = QStringLiteral("The keyring did not answer within %1 seconds.")
                            .arg(std::chrono::duration<double>(timeout).count());
    }
    return outcome;
}

} // namespace

KeyringPassword::KeyringPassword(QString service, QString key, std::chrono::milliseconds timeout)
    : service_(std::move(service)), key_(std::move(key)), timeout_(timeout)
{
}

KeyringPassword::Outcome KeyringPassword::read() const
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key_);
    return runBounded(job, timeout_);
}

KeyringPassword::Outcome KeyringPassword::write(const QString& password) const
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key_);
    job->setTextData(password);
    return runBounded(job, timeout_);
}

KeyringPassword::Outcome KeyringPassword::remove() const
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key_);
    return runBounded(job, timeout_);
}
