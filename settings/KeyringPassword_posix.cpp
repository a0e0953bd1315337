#include "KeyringModule.h"

#include <QTimer>

#include <dlfcn.h>

#include <utility>

namespace {

using Outcome = KeyringPassword::Outcome;

struct Module {
    const KeyringCalls* calls = nullptr;
    QString error; // why it could not be loaded
};

// Loaded once, and never unloaded: Qt keeps the types it registers.
const Module& module()
{
    static const Module loaded = [] {
        Module m;
        void* handle = dlopen(keyringModuleFile, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            m.error = QString::fromLocal8Bit(dlerror());
            return m;
        }
        const auto calls = reinterpret_cast<const KeyringCalls* (*)()>(dlsym(handle, keyringCallsSymbol));
        if (calls == nullptr) {
            m.error = QString::fromLocal8Bit(dlerror());
            return m;
        }
        m.calls = calls();
        return m;
    }();
    return loaded;
}

Outcome unavailable()
{
    return {KeyringPassword::Status::Failed,
            {},
            QStringLiteral("The keyring support could not be loaded: %1").arg(module().error)};
}

} // namespace

KeyringPassword::Outcome KeyringPassword::read() const
{
    return module().calls ? module().calls->read(*this) : unavailable();
}

void KeyringPassword::read(QObject* receiver, Handler done) const
{
    if (module().calls) {
        module().calls->readLater(*this, receiver, std::move(done));
        return;
    }
    QTimer::singleShot(0, receiver, [done = std::move(done)] { done(unavailable()); });
}

KeyringPassword::Outcome KeyringPassword::write(const QString& password) const
{
    return module().calls ? module().calls->write(*this, password) : unavailable();
}

KeyringPassword::Outcome KeyringPassword::remove() const
{
    return module().calls ? module().calls->remove(*this) : unavailable();
}
