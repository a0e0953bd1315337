#include "KeyringModule.h"

#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

using Outcome = KeyringPassword::Outcome;

struct Module {
    const KeyringCalls* calls = nullptr;
    QString error; // why it could not be loaded
};

// The folders the loader searches for the program's libraries, its run path
// among them ($ORIGIN expanded). A bare name given to dlopen would be
// sought through the run path of its caller, which a sanitizer's
// interception of dlopen changes.
std::vector<std::string> libraryFolders()
{
    void* program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return {};
    std::vector<std::string> folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

// The first module found; null, dlerror() saying why, when the one found
// cannot be loaded or none is found.
void* openModule()
{
    for (const std::string& folder : libraryFolders()) {
        const std::string path = folder + '/' + keyringModuleFile;
        if (access(path.c_str(), F_OK) == 0)
            return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return dlopen(keyringModuleFile, RTLD_NOW | RTLD_LOCAL); // the loader's own words
}

// Loaded once, and never unloaded: Qt keeps the types it registers.
const Module& module()
{
    static const Module loaded = [] {
        Module m;
        void* handle = openModule();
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
