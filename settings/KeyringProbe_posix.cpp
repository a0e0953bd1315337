// The Secret Service (org.freedesktop.secrets) asked over GDBus, which
// connects and calls without blocking; its answers arrive through the GLib
// main context that Qt's event loop runs.
//
// GLib first: its headers use the word "signals", which Qt defines as a macro.
#include <gio/gio.h>

#include "KeyringProbe.h"

#include <cstdint>
#include <utility>

namespace {

constexpr const char* secretsName = "org.freedesktop.secrets";
constexpr const char* secretsPath = "/org/freedesktop/secrets";

// One call on its way: the probe may be gone when its answer comes.
struct Call {
    std::weak_ptr<bool> alive;
    const char* interfaceName;
    const char* method;
    GVariant* parameters; // floating until the call takes it
    const char* replyType;
    // The reply, or null for an error; `absent` when the error says that no
    // keyring service is there to answer.
    std::function<void(GVariant* reply, bool absent)> answered;
};

void finish(Call* call, GVariant* reply, bool absent)
{
    if (!call->alive.expired())
        call->answered(reply, absent);
    delete call;
}

bool saysAbsent(const GError* error)
{
    if (error == nullptr || error->domain != G_DBUS_ERROR)
        return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        return true;
    default:
        return false;
    }
}

void onReply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    const bool absent = saysAbsent(error);
    if (error != nullptr)
        g_error_free(error);
    finish(call, reply, absent);
    if (reply != nullptr)
        g_variant_unref(reply);
}

void onBus(GObject*, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        if (error != nullptr)
            g_error_free(error);
        g_variant_unref(g_variant_ref_sink(call->parameters));
        finish(call, nullptr, true); // no session bus
        return;
    }
    g_dbus_connection_call(bus, secretsName, secretsPath, call->interfaceName, call->method, call->parameters,
                           G_VARIANT_TYPE(call->replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onReply, call);
    g_object_unref(bus);
}

void send(Call* call)
{
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, call);
}

std::uint64_t children(GVariant* reply, std::size_t position)
{
    GVariant* child = g_variant_get_child_value(reply, position);
    const std::uint64_t count = g_variant_n_children(child);
    g_variant_unref(child);
    return count;
}

} // namespace

KeyringProbe::KeyringProbe() : alive_(std::make_shared<bool>(true)) { }

KeyringProbe::~KeyringProbe() = default;

void KeyringProbe::ping(std::function<void(bool)> answered)
{
    // A property only the keyring process itself can give: the bus answers
    // nothing on its behalf.
    send(new Call{alive_, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), "(v)",
                  [answered = std::move(answered)](GVariant* reply, bool absent) {
                      if (reply != nullptr || absent)
                          answered(reply != nullptr);
                  }});
}

void KeyringProbe::askLocked(const QString& service, const QString& key, std::function<void(bool)> answer)
{
    // The attributes QtKeychain gives its entries; without their "type",
    // which tells only how the secret is encoded.
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "user", key.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", "server", service.toUtf8().constData());
    send(new Call{alive_, "org.freedesktop.Secret.Service", "SearchItems", g_variant_new("(a{ss})", &attributes),
                  "(aoao)", [answer = std::move(answer)](GVariant* reply, bool) {
                      answer(reply != nullptr && children(reply, 0) == 0 && children(reply, 1) > 0);
                  }});
}
