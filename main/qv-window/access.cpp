#include "main/qv-window/access.hpp"

#include <gio/gio.h>

#include <memory>

#include "common/freed.hpp"

namespace qv_window::access {

namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
// The bus launcher answers at once when it runs; it is not worth more of a short run.
constexpr int kCallTimeoutMs = 500;
// Switching accessibility on may start the launcher and has it write the desktop's setting
// (starting the settings service the first time), which on a busy machine takes longer; the
// reads after it wait their turn behind it. The app gives a request 5 s in all.
constexpr int kSwitchTimeoutMs = 2500;
constexpr int kAfterSwitchTimeoutMs = 1000;

using Reply = common::Freed<GVariant, g_variant_unref>;
using Connection = common::Freed<GDBusConnection, g_object_unref>;

Connection session() {
  return Connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

Reply call(GDBusConnection* bus, const char* interface, const char* method, GVariant* args, const GVariantType* answer,
           bool may_start, int timeout_ms = kCallTimeoutMs) {
  GError* error = nullptr;
  Reply reply(g_dbus_connection_call_sync(bus, kBusName, kBusPath, interface, method, args, answer,
                                          may_start ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                          timeout_ms, nullptr, &error));
  if (error) g_error_free(error);
  return reply;
}

std::optional<std::string> address_of(GDBusConnection* bus, int timeout_ms = kCallTimeoutMs) {
  auto address = call(bus, "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), false, timeout_ms);
  if (!address) return std::nullopt;
  const gchar* text = nullptr;
  g_variant_get(address.get(), "(&s)", &text);
  if (!text || !*text) return std::nullopt;
  return std::string(text);
}

bool answers(GDBusConnection* bus, int timeout_ms = kCallTimeoutMs) { return address_of(bus, timeout_ms).has_value(); }

bool switched_on(GDBusConnection* bus, int timeout_ms = kCallTimeoutMs) {
  auto value = call(bus, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kStatusInterface, "IsEnabled"),
                    G_VARIANT_TYPE("(v)"), false, timeout_ms);
  if (!value) return false;
  GVariant* inner = nullptr;
  g_variant_get(value.get(), "(v)", &inner);
  Reply held(inner);
  return inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(inner);
}

}  // namespace

std::optional<std::string> bus_address() {
  auto bus = session();
  if (!bus) return std::nullopt;
  return address_of(bus.get());
}

bool trusted() {
  auto bus = session();
  return bus && answers(bus.get()) && switched_on(bus.get());
}

bool request() {
  auto bus = session();
  if (!bus) return false;
  call(bus.get(), "org.freedesktop.DBus.Properties", "Set",
       g_variant_new("(ssv)", kStatusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr, true, kSwitchTimeoutMs);
  return answers(bus.get(), kAfterSwitchTimeoutMs) && switched_on(bus.get(), kAfterSwitchTimeoutMs);
}

}  // namespace qv_window::access
