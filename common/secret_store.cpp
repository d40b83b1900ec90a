#include "common/secret_store.hpp"

// SecretService calls (search, store and delete on an opened service).
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/freed.hpp"
#include "common/secret_bus.hpp"

namespace common::secret_store {

namespace {

constexpr const char* kSchemaName = "com.quillonhq.desktop.Key";
constexpr std::string_view kLocked = "the keyring is locked";

// DONT_MATCH_NAME: items stored by other programs (secret-tool stores without our schema name)
// are found as well.
const SecretSchema* schema() {
  static const SecretSchema s = {kSchemaName,
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

template <class T>
using GPtr = Freed<T, g_object_unref>;
using Attributes = Freed<GHashTable, g_hash_table_unref>;

// One call's private main context with a deadline. The asynchronous libsecret calls made while
// it is alive deliver their results here; when the deadline passes, the pending call is
// cancelled and answers with a cancellation, which we report as the time-out.
class Call {
 public:
  explicit Call(const secret_bus::Deadline& deadline)
      : context_(g_main_context_new()), cancellable_(g_cancellable_new()), limit_(deadline.budget) {
    g_main_context_push_thread_default(context_);
    timer_ = g_timeout_source_new(static_cast<guint>(secret_bus::left(deadline).count()));
    g_source_set_callback(timer_, &Call::expire, this, nullptr);
    g_source_attach(timer_, context_);
  }
  ~Call() {
    g_source_destroy(timer_);
    g_source_unref(timer_);
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  bool expired() const { return expired_; }

  // Runs `start(cancellable, callback, data)`, waits for its result and hands it to `finish`.
  template <class Start, class Finish>
  auto run(Start start, Finish finish) {
    GAsyncResult* result = nullptr;
    start(cancellable_, &Call::ready, &result);
    while (!result) g_main_context_iteration(context_, TRUE);
    auto out = finish(result);
    g_object_unref(result);
    return out;
  }

  // The text for a failed step: the time-out when we cancelled it, else the system's message.
  std::string reason(GError* error) const {
    std::string text = expired_ ? secret_bus::no_answer(limit_)
                                : std::string(error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    return text;
  }

 private:
  static void ready(GObject*, GAsyncResult* result, gpointer data) {
    *static_cast<GAsyncResult**>(data) = G_ASYNC_RESULT(g_object_ref(result));
  }
  static gboolean expire(gpointer data) {
    auto* self = static_cast<Call*>(data);
    self->expired_ = true;
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }

  GMainContext* context_;
  GCancellable* cancellable_;
  GSource* timer_ = nullptr;
  std::chrono::milliseconds limit_;
  bool expired_ = false;
};

Attributes attributes(std::string_view service, std::string_view account) {
  Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(table.get(), g_strdup("account"), g_strndup(account.data(), account.size()));
  return table;
}

std::expected<GPtr<SecretService>, Failure> open_service(Call& call) {
  GError* error = nullptr;
  auto* service = call.run(
      [](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, c, cb, d);
      },
      [&](GAsyncResult* r) { return secret_service_open_finish(r, &error); });
  if (!service) return std::unexpected(Failure{true, call.reason(error)});
  return GPtr<SecretService>(service);
}

// The opened service is kept for the life of the process: opening one costs a D-Bus round trip
// and the set-up of an encrypted session, which the helper would otherwise pay on every message.
// Calls go one at a time through it; one that fails is tried once more on a fresh service, since
// the keyring may have restarted since it was opened (see on_kept). A call waits for the one
// before it only within its own time, since that one may sit on a keyring that never answers.
std::timed_mutex kept_mutex;
GPtr<SecretService> kept;

// Where the item of each pair was last found, under kept_mutex: a lookup reads the secret there
// afresh (one message, where a search and a read take two) and searches again only when that
// gives none, so a removed, replaced or locked item is still seen at once. Process memory only.
using Pair = std::pair<std::string, std::string>;  // service, account
std::map<Pair, std::string> known_paths;

// Lookups go over a connection of their own with blocking calls (see secret_bus), kept like the
// service above and opened afresh once when a call on a kept one fails. Under kept_mutex.
secret_bus::ConnectionPtr kept_bus;

// Runs `work` on the handle `held`, opening one first when none is held. A call that fails on a
// handle held from before is tried once more on a fresh one, unless its failure is `lasting` (a time-out or
// a lock, which a fresh handle would only repeat). Under kept_mutex.
template <class T, class Handle>
std::expected<T, Failure> on_kept(Handle& held, const std::function<std::expected<Handle, Failure>()>& open,
                                  const std::function<std::expected<T, Failure>(Handle&)>& work,
                                  const std::function<bool(const Failure&)>& lasting) {
  const bool reused = held != nullptr;
  if (!held) {
    auto opened = open();
    if (!opened) return std::unexpected(opened.error());
    held = std::move(*opened);
  }
  auto result = work(held);
  if (result || !reused || lasting(result.error())) return result;
  held.reset();
  auto opened = open();
  if (!opened) return std::unexpected(opened.error());
  held = std::move(*opened);
  return work(held);
}

// Takes kept_mutex, waiting at most until the deadline; not owned when the time ran out first.
std::unique_lock<std::timed_mutex> hold(const secret_bus::Deadline& deadline) {
  return std::unique_lock(kept_mutex, deadline.end);
}

template <class T>
std::expected<T, Failure> with_bus(
    std::chrono::milliseconds limit,
    const std::function<std::expected<T, Failure>(secret_bus::Connection&, const secret_bus::Deadline&)>& work) {
  const auto deadline = secret_bus::deadline_in(limit);
  auto lock = hold(deadline);
  if (!lock) return std::unexpected(secret_bus::timed_out(true, deadline));
  return on_kept<T, secret_bus::ConnectionPtr>(
      kept_bus, [&] { return secret_bus::open(deadline); },
      [&](secret_bus::ConnectionPtr& bus) { return work(*bus, deadline); },
      [&](const Failure& failure) { return failure.reason == secret_bus::no_answer(limit) || failure.reason == kLocked; });
}

// With a schema name, only items stored under that schema match.
secret_bus::Attributes bus_attributes(std::string_view service, std::string_view account,
                                      const char* schema_name = nullptr) {
  secret_bus::Attributes attrs{{"service", std::string(service)}, {"account", std::string(account)}};
  if (schema_name) attrs.emplace_back("xdg:schema", schema_name);
  return attrs;
}

template <class T>
std::expected<T, Failure> with_service(std::chrono::milliseconds limit,
                                       const std::function<std::expected<T, Failure>(Call&, SecretService*)>& work) {
  const auto deadline = secret_bus::deadline_in(limit);
  auto lock = hold(deadline);
  if (!lock) return std::unexpected(secret_bus::timed_out(true, deadline));
  Call call(deadline);
  return on_kept<T, GPtr<SecretService>>(
      kept, [&] { return open_service(call); }, [&](GPtr<SecretService>& service) { return work(call, service.get()); },
      [&](const Failure& failure) { return call.expired() || failure.reason == kLocked; });
}

struct Found {
  std::vector<GPtr<SecretItem>> items;
};

// Every item of the pair, locked or not, with the secrets of the unlocked ones loaded.
std::expected<Found, Failure> search(Call& call, SecretService* service, std::string_view svc,
                                         std::string_view account) {
  auto attrs = attributes(svc, account);
  GError* error = nullptr;
  GList* list = call.run(
      [&](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
        secret_service_search(service, schema(), attrs.get(),
                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), c, cb, d);
      },
      [&](GAsyncResult* r) { return secret_service_search_finish(service, r, &error); });
  if (error) return std::unexpected(Failure{false, call.reason(error)});
  Found found;
  for (GList* l = list; l; l = l->next) found.items.emplace_back(SECRET_ITEM(l->data));
  g_list_free(list);
  return found;
}

bool ours(SecretItem* item) {
  Attributes attrs(secret_item_get_attributes(item));
  auto* name = static_cast<const char*>(g_hash_table_lookup(attrs.get(), "xdg:schema"));
  return name && std::string_view(name) == kSchemaName;
}

std::expected<void, Failure> remove(Call& call, SecretItem* item) {
  GError* error = nullptr;
  bool ok = call.run(
      [&](GCancellable* c, GAsyncReadyCallback cb, gpointer d) { secret_item_delete(item, c, cb, d); },
      [&](GAsyncResult* r) { return secret_item_delete_finish(item, r, &error); });
  if (!ok) return std::unexpected(Failure{false, call.reason(error)});
  return {};
}

// Removes the items of the pair that `keep` does not keep. A locked one is an error.
template <class Keep>
std::expected<void, Failure> remove_all(Call& call, SecretService* service, std::string_view svc,
                                            std::string_view account, Keep keep) {
  auto found = search(call, service, svc, account);
  if (!found) return std::unexpected(found.error());
  for (auto& item : found->items) {
    if (keep(item.get())) continue;
    if (secret_item_get_locked(item.get())) return std::unexpected(Failure{false, std::string(kLocked)});
    if (auto done = remove(call, item.get()); !done) return done;
  }
  return {};
}

}  // namespace

std::expected<void, Failure> store(std::string_view svc, std::string_view account, std::string_view label,
                                   std::string_view secret, std::chrono::milliseconds limit) {
  return with_service<void>(limit, [&](Call& call, SecretService* service) -> std::expected<void, Failure> {
    known_paths.erase(Pair{std::string(svc), std::string(account)});
    auto attrs = attributes(svc, account);
    std::string label_text(label);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    bool ok = call.run(
        [&](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
          secret_service_store(service, schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label_text.c_str(), value,
                               c, cb, d);
        },
        [&](GAsyncResult* r) { return secret_service_store_finish(service, r, &error); });
    secret_value_unref(value);
    if (!ok) return std::unexpected(Failure{false, call.reason(error)});
    // Ours is stored (the Secret Service replaced our earlier item); drop the others of the pair.
    return remove_all(call, service, svc, account, ours);
  });
}

std::expected<std::optional<std::string>, Failure> lookup(std::string_view svc, std::string_view account,
                                                          std::chrono::milliseconds limit) {
  using Answer = std::optional<std::string>;
  return with_bus<Answer>(limit, [&](secret_bus::Connection& bus,
                                     const secret_bus::Deadline& deadline) -> std::expected<Answer, Failure> {
    Pair pair{std::string(svc), std::string(account)};
    if (auto known = known_paths.find(pair); known != known_paths.end()) {
      auto secret = secret_bus::secret_at(bus, known->second, deadline);
      if (secret && *secret) return secret;
      known_paths.erase(known);  // gone, locked or failing: the search below says which
    }
    // Any item of the pair, ours (the one store() keeps) or one that secret-tool stored; ours
    // when there are both.
    auto found = secret_bus::search(bus, bus_attributes(svc, account), deadline);
    if (found && found->count > 1) {
      auto own = secret_bus::search(bus, bus_attributes(svc, account, kSchemaName), deadline);
      if (!own || own->count > 0) found = std::move(own);
    }
    if (!found) return std::unexpected(found.error());
    if (found->count == 0) return Answer{};
    if (!found->unlocked) return std::unexpected(Failure{false, std::string(kLocked)});
    auto secret = secret_bus::secret_at(bus, *found->unlocked, deadline);
    if (!secret) return std::unexpected(secret.error());
    if (!*secret) return Answer{std::string{}};
    known_paths[std::move(pair)] = *found->unlocked;
    return secret;
  });
}

void prepare(std::chrono::milliseconds limit) {
  const auto deadline = secret_bus::deadline_in(limit);
  auto lock = hold(deadline);
  if (!lock || kept_bus) return;
  if (auto opened = secret_bus::open(deadline)) kept_bus = std::move(*opened);
}

std::expected<void, Failure> clear(std::string_view svc, std::string_view account, std::chrono::milliseconds limit) {
  return with_service<void>(limit, [&](Call& call, SecretService* service) {
    known_paths.erase(Pair{std::string(svc), std::string(account)});
    return remove_all(call, service, svc, account, [](SecretItem*) { return false; });
  });
}

}  // namespace common::secret_store
