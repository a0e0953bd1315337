// The keyring module (librelvanta-keyring.so): KeyringPassword's calls,
// through QtKeychain, and the probes that watch them.
#include "KeyringModule.h"
#include "KeyringProbe.h"

#include <qt6keychain/keychain.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

using Outcome = KeyringPassword::Outcome;
using Status = KeyringPassword::Status;
using Handler = KeyringPassword::Handler;

Outcome failed(QString error)
{
    return {Status::Failed, {}, std::move(error)};
}

// One keyring job from its start to the one call of its handler. The job
// is sent once the keyring has answered a probe (or is known not to be
// there); meanwhile and while it runs the keyring is probed again and again,
// and the job is given up on when the keyring has answered nothing for
// `silence`.
class JobWatch : public QObject {
public:
    JobWatch(QKeychain::Job* job, QString service, QString key, std::chrono::milliseconds silence, Handler done,
             QObject* parent)
        : QObject(parent),
          job_(job),
          service_(std::move(service)),
          key_(std::move(key)),
          silence_(silence),
          done_(std::move(done))
    {
        job_->setAutoDelete(true);
        job_->setInsecureFallback(false); // never a plain-text copy
        connect(&checks_, &QTimer::timeout, this, &JobWatch::check);
    }

    ~JobWatch() override
    {
        if (!sent_) {
            delete job_; // never started: still ours
        }
    }

    JobWatch(const JobWatch&) = delete;
    JobWatch& operator=(const JobWatch&) = delete;

    void start()
    {
        sinceAnswer_.start();
        const auto tick = std::clamp(silence_ / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
        checks_.start(tick);
        probe();
    }

private:
    void probe()
    {
        probing_ = true;
        probe_.ping([this](bool present) {
            probing_ = false;
            if (present) {
                sinceAnswer_.start();
            }
            // Without a Secret Service QtKeychain may use another keyring
            // (KWallet), or fails at once.
            if (!sent_) {
                send();
            }
        });
    }

    void send()
    {
        sent_ = true;
        connect(job_, &QKeychain::Job::finished, this, &JobWatch::jobFinished);
        job_->start();
    }

    void jobFinished(QKeychain::Job* job)
    {
        Outcome outcome;
        switch (job->error()) {
        case QKeychain::NoError:
            outcome.status = Status::Done;
            break;
        case QKeychain::EntryNotFound:
            outcome.status = Status::NotFound;
            break;
        default:
            outcome = failed(job->errorString());
            break;
        }
        const auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(job);
        if (reading != nullptr) {
            outcome.password = reading->textData();
        }
        if (reading != nullptr && outcome.status == Status::NotFound) {
            // A dismissed unlock prompt looks like no entry at all.
            probe_.askLocked(service_, key_, [this](bool locked) {
                finish(locked ? failed(QStringLiteral("The keyring is locked: it was not unlocked."))
                              : Outcome{Status::NotFound, {}, {}});
            });
            return;
        }
        finish(outcome);
    }

    void check()
    {
        if (sinceAnswer_.elapsed() >= silence_.count()) {
            finish(failed(QStringLiteral("The keyring did not answer within %1 seconds.")
                              .arg(std::chrono::duration<double>(silence_).count())));
        } else if (!probing_) {
            probe();
        }
    }

    void finish(const Outcome& outcome)
    {
        if (finished_) {
            return;
        }
        finished_ = true;
        checks_.stop();
        const Handler done = std::move(done_);
        deleteLater();
        done(outcome);
    }

    QKeychain::Job* job_;
    QString service_;
    QString key_;
    std::chrono::milliseconds silence_;
    Handler done_;
    KeyringProbe probe_;
    QTimer checks_;
    QElapsedTimer sinceAnswer_;
    bool probing_ = false;
    bool sent_ = false;
    bool finished_ = false;
};

Outcome waitFor(QKeychain::Job* job, const QString& service, const QString& key, std::chrono::milliseconds silence)
{
    Outcome result;
    bool finished = false;
    QEventLoop loop;
    auto* watch = new JobWatch(
        job, service, key, silence,
        [&](const Outcome& outcome) {
            result = outcome;
            finished = true;
            loop.quit();
        },
        nullptr);
    watch->start();
    if (!finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result;
}

Outcome read(const KeyringPassword& entry)
{
    auto* job = new QKeychain::ReadPasswordJob(entry.service());
    job->setKey(entry.key());
    return waitFor(job, entry.service(), entry.key(), entry.silence());
}

void readLater(const KeyringPassword& entry, QObject* receiver, Handler done)
{
    auto* job = new QKeychain::ReadPasswordJob(entry.service());
    job->setKey(entry.key());
    (new JobWatch(job, entry.service(), entry.key(), entry.silence(), std::move(done), receiver))->start();
}

Outcome write(const KeyringPassword& entry, const QString& password)
{
    auto* job = new QKeychain::WritePasswordJob(entry.service());
    job->setKey(entry.key());
    job->setTextData(password);
    return waitFor(job, entry.service(), entry.key(), entry.silence());
}

Outcome remove(const KeyringPassword& entry)
{
    // The Secret Service removes only unlocked entries, and takes a locked
    // one for none: the read before asks the keyring to unlock.
    if (const Outcome found = read(entry); found.status != Status::Done) {
        return found;
    }
    auto* job = new QKeychain::DeletePasswordJob(entry.service());
    job->setKey(entry.key());
    return waitFor(job, entry.service(), entry.key(), entry.silence());
}

constexpr KeyringCalls calls{read, write, remove, readLater};

} // namespace

extern "C" __attribute__((visibility("default"))) const KeyringCalls* relvanta_keyring_calls()
{
    return &calls;
}
