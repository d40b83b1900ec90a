// The command bridge: how the page calls the native side, and how a module registers its
// commands.
//
// Registering commands. Each module registers its own commands from a function that its
// descriptor names (see run.cpp, modules):
//
//   void register_commands(bridge::Dispatcher& commands) {
//     // Answered at once on the main thread, one call at a time, in arrival order:
//     commands.main("status_get", {}, [](const bridge::Call& call) { return current(call.app); });
//     // Arguments follow the call, in the order of their keys; the work runs on the
//     // blocking-work pool, in parallel with other calls:
//     commands.pool("capture_ack", {"id", "index"},
//                   [](const bridge::Call& call, std::string id, std::uint32_t index)
//                       -> std::expected<void, audio::CaptureError> { ... });
//     // Work that may block but whose effects must follow the order of the calls runs on the
//     // pool one call at a time, in arrival order, behind every earlier `ordered` call:
//     commands.ordered("sources_signed_out", {"how"}, ...);
//   }
//
// Arguments are read from the page's JSON object by their camelCase key, with the strict JSON
// records of common/json.hpp: any type with a json codec (records, enums with words, vectors,
// maps, numbers with range checks); std::optional<T> is absent when the key is missing or null;
// bridge::Channel is a per-call channel bound to the calling window. A bad argument rejects the
// call before the handler runs, with "invalid args `{key}` for command `{name}`: {reason}".
// Keys that no argument reads are ignored.
//
// A handler names the shared state objects it uses as bridge::State<T> arguments, anywhere
// among the others; they read no key (`keys` lists only the other arguments):
//
//     commands.pool("watch_files", {"path"},
//                   [](const bridge::Call& call, bridge::State<files::Watcher> watcher, std::string path) {...});
//
// A call to a command whose state object was never registered is refused before the handler
// runs, with "Command `{name}` cannot run: Quillon never set up its {type}.". An object that not
// every program registers is a bridge::OptionalState<T> argument instead: null when missing.
//
// Replies. A handler returns its reply: void (answers null), any value with a json codec, or
// std::expected<T, E>. The error E is a sentence (std::string, answered as a JSON string) or a
// record (audio::CaptureError, reader::ReaderError, answered as a JSON object). Every call is
// answered exactly once; an exception escaping a handler is answered as a sentence too.
//
// Events and channels. `call.app.emit_to("main", "sign-in-link", payload)` sends an event to one
// window, `call.app.emit_all(...)` to every window; both work from any thread. A Channel sends
// values to the window that made the call, in the order sent, from any thread; when the last
// copy of it goes away, the page is told that nothing follows.
//
// A name that no module registered is answered "Command {name} not found".
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge/wire.hpp"
#include "app/pool.hpp"
#include "common/json.hpp"

namespace hallmere::bridge {

namespace json = common::json;

// One call from a page: the program, the command's name and the label of the calling window.
struct Call {
  App& app;
  std::string command;
  std::string window;
};

// A per-call channel to the page of the calling window. Copies share one channel; the values
// sent through any copy reach the page numbered from 0 in the order sent, and when the last
// copy goes away the page gets the end marker. The channel belongs to the page that made the
// call: when the window loads its page again, the channel ends, and every later send fails
// (the new page numbers its own channels, so nothing may reach it under an old number). Any
// thread.
class Channel {
 public:
  Channel(App& app, std::string window, std::uint64_t id);

  // The error says that the page of the channel is gone. A success says only that the value
  // is on its way: the page may still go before it is handed over, and then `lost`, when given,
  // runs on the main thread.
  std::expected<void, std::string> send(const json::Value& value, std::function<void()> lost = {}) const;
  template <class T>
  std::expected<void, std::string> send(const T& value, std::function<void()> lost = {}) const {
    return send(json::encode(value), std::move(lost));
  }

  std::uint64_t id() const;
  const std::string& window() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// A shared state object of the program that a handler uses (see App::manage). Any thread; the
// object guards its own data.
template <class T>
class State {
 public:
  explicit State(T& object) : object_(&object) {}
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  operator T&() const { return *object_; }

 private:
  T* object_;
};

// A shared state object that not every program registers (a build that does not update itself
// has no updater; only a test registers its own set-up places): null when there is none, and the
// handler runs either way. Any thread.
template <class T>
class OptionalState {
 public:
  explicit OptionalState(T* object) : object_(object) {}
  T* get() const { return object_; }
  operator T*() const { return object_; }

 private:
  T* object_;
};

// Reads a channel reference ("__CHANNEL__:" and a number).
std::optional<std::uint64_t> channel_id(const json::Value& value);

enum class Runs { main, pool, ordered };

class Dispatcher {
 public:
  explicit Dispatcher(pool::Pool& pool) : pool_(pool) {}

  // Registers a command answered on the main thread. `keys` name the handler's arguments after
  // the Call, in order.
  template <class F>
  void main(std::string_view name, std::initializer_list<std::string_view> keys, F handler) {
    add(name, Runs::main, keys, std::function{std::move(handler)});
  }
  // Registers a command whose work runs on the blocking-work pool.
  template <class F>
  void pool(std::string_view name, std::initializer_list<std::string_view> keys, F handler) {
    add(name, Runs::pool, keys, std::function{std::move(handler)});
  }
  // Registers a command whose work runs on the blocking-work pool after the work of every
  // `ordered` call that arrived before it has finished.
  template <class F>
  void ordered(std::string_view name, std::initializer_list<std::string_view> keys, F handler) {
    add(name, Runs::ordered, keys, std::function{std::move(handler)});
  }

  bool has(std::string_view name) const { return commands_.contains(std::string(name)); }
  // The registered names, in byte order. Any thread, once registration is over.
  std::vector<std::string> names() const;
  std::optional<Runs> runs(std::string_view name) const;

  // Handles one call on the main thread: false when no command has the name (the call is then
  // not answered here). A main command is answered before this returns; a pool command later,
  // from a pool thread.
  bool handle(const Call& call, const Payload& payload, const Resolver& resolve) const;

 private:
  struct Command {
    Runs runs;
    // Reads the arguments: an error text, or the work, ready to run.
    std::function<std::expected<std::function<Answer()>, std::string>(const Call&, const Payload&)> read;
  };

  template <class R, class... A>
  void add(std::string_view name, Runs runs, std::initializer_list<std::string_view> keys,
           std::function<R(const Call&, A...)> handler);

  pool::Pool& pool_;
  std::unordered_map<std::string, Command> commands_;
};

// ---- argument reading and answers ---------------------------------------------------------

namespace detail {

template <class T>
struct is_state : std::false_type {};
template <class T>
struct is_state<State<T>> : std::true_type {};
template <class T>
struct is_optional_state : std::false_type {};
template <class T>
struct is_optional_state<OptionalState<T>> : std::true_type {};
template <class T>
constexpr bool reads_no_key = is_state<T>::value || is_optional_state<T>::value;

// How many of the arguments read a key.
template <class... A>
constexpr std::size_t keyed_count() {
  return (std::size_t{0} + ... + (reads_no_key<A> ? 0 : 1));
}
// The key of argument N: state arguments read none.
template <class... A>
constexpr std::size_t key_index(std::size_t n) {
  constexpr bool states[] = {reads_no_key<A>..., false};
  std::size_t index = 0;
  for (std::size_t i = 0; i < n; ++i) index += states[i] ? 0 : 1;
  return index;
}

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <class E>
json::Value error_value(const E& error) {
  if constexpr (std::is_same_v<E, json::Value>) return error;
  else if constexpr (std::is_same_v<E, std::string>) return json::Value(error);
  else return json::encode(error);
}

template <class R>
Answer to_answer(R&& result) {
  using T = std::remove_cvref_t<R>;
  if constexpr (is_expected<T>::value) {
    if (!result.has_value()) return Answer::error(error_value(result.error()));
    if constexpr (std::is_void_v<typename T::value_type>) return Answer::reply(nullptr);
    else return Answer::reply(json::encode(*result));
  } else {
    return Answer::reply(json::encode(result));
  }
}

std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
std::string invalid_channel(const json::Value& value);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_state(std::string_view command, const std::type_info& type);

template <class T>
struct Reader {
  static std::expected<T, std::string> read(const Call& call, std::string_view key, const json::Value* value) {
    if (!value) return std::unexpected(missing_key(call.command, key));
    return json::decode<T>(*value);
  }
};

template <class T>
struct Reader<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const Call& call, std::string_view key,
                                                           const json::Value* value) {
    if (!value || value->is_null()) return std::optional<T>{};
    auto inner = Reader<T>::read(call, key, value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

template <>
struct Reader<Channel> {
  static std::expected<Channel, std::string> read(const Call& call, std::string_view key, const json::Value* value) {
    if (!value) return std::unexpected(missing_key(call.command, key));
    auto id = channel_id(*value);
    if (!id) return std::unexpected(invalid_channel(*value));
    return Channel(call.app, call.window, *id);
  }
};

template <class... A, std::size_t... I>
std::expected<std::tuple<A...>, std::string> read_args(const Call& call, const Payload& payload,
                                                       const std::vector<std::string>& keys,
                                                       std::index_sequence<I...>) {
  std::tuple<std::optional<A>...> slots;
  std::optional<std::string> failure;
  auto read_one = [&]<std::size_t N>() {
    if (failure) return;
    using Arg = std::tuple_element_t<N, std::tuple<A...>>;
    if constexpr (is_state<Arg>::value) {
      using T = std::remove_reference_t<decltype(*std::declval<Arg>())>;
      if (T* object = call.app.states().find<T>()) std::get<N>(slots).emplace(*object);
      else failure = missing_state(call.command, typeid(T));
      return;
    } else if constexpr (is_optional_state<Arg>::value) {
      using T = std::remove_pointer_t<decltype(std::declval<Arg>().get())>;
      std::get<N>(slots).emplace(call.app.states().find<T>());
      return;
    } else {
      const std::string& key = keys[key_index<A...>(N)];
      if (payload.bytes) {
        failure = invalid_args(key, call.command, bytes_payload(call.command, key));
        return;
      }
      const json::Value* value = nullptr;
      if (payload.args.is_object()) {
        auto it = payload.args.find(key);
        if (it != payload.args.end()) value = &*it;
      }
      auto read = Reader<Arg>::read(call, key, value);
      if (!read) failure = invalid_args(key, call.command, read.error());
      else std::get<N>(slots).emplace(std::move(*read));
    }
  };
  (read_one.template operator()<I>(), ...);
  (void)read_one;  // a command without arguments reads none
  if (failure) return std::unexpected(std::move(*failure));
  return std::tuple<A...>(std::move(*std::get<I>(slots))...);
}

}  // namespace detail

template <class R, class... A>
void Dispatcher::add(std::string_view name, Runs runs, std::initializer_list<std::string_view> keys,
                     std::function<R(const Call&, A...)> handler) {
  if (keys.size() != detail::keyed_count<std::decay_t<A>...>() || commands_.contains(std::string(name))) {
    // A command registered twice, or with keys that do not match its arguments, is a fault of
    // the program that no page call could recover from.
    std::fprintf(stderr, "Quillon registered the command %.*s wrongly\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  std::vector<std::string> key_list(keys.begin(), keys.end());
  Command command{runs, [handler = std::move(handler), key_list = std::move(key_list)](
                            const Call& call, const Payload& payload)
                            -> std::expected<std::function<Answer()>, std::string> {
                    auto args = detail::read_args<std::decay_t<A>...>(call, payload, key_list,
                                                                      std::index_sequence_for<A...>{});
                    if (!args) return std::unexpected(std::move(args.error()));
                    auto held = std::make_shared<std::tuple<std::decay_t<A>...>>(std::move(*args));
                    return std::function<Answer()>([handler, held, call]() -> Answer {
                      return std::apply(
                          [&](auto&... a) -> Answer {
                            if constexpr (std::is_void_v<R>) {
                              handler(call, std::move(a)...);
                              return Answer::reply(nullptr);
                            } else {
                              return detail::to_answer(handler(call, std::move(a)...));
                            }
                          },
                          *held);
                    });
                  }};
  commands_.emplace(std::string(name), std::move(command));
}

// ---- the page's messages ------------------------------------------------------------------

// Routes one message from the page of `window` whose address is `page_address`: pages that are
// not the program's own are refused; facility commands ("plugin:...") go through the grant
// table; every other name goes to the dispatcher. Main thread; `resolve` gets the answer.
void receive(App& app, std::string_view window, std::string_view page_address, const Inbound& inbound,
             Resolver resolve);

// Whether a page address may reach the commands: the program's own scheme and host only.
bool is_bridge_page(std::string_view page_address);

}  // namespace hallmere::bridge
