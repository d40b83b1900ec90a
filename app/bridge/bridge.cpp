/*
 * Takes a call from a page through to its answer. receive checks the page's address and the
 * command's name, then passes the call either to the plugin code or to Dispatcher::handle, which
 * reads the arguments at once and runs the handler inline or on the pool. The answer goes back
 * through the call's Resolver. Channels outlive the call if a handler keeps one: copies share one
 * Shared block, whose counter numbers the values and whose destruction sends the end marker.
 */
#include "app/bridge/bridge.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <mutex>

#include "app/context.hpp"
#include "app/plugins.hpp"
#include "app/url.hpp"

namespace hallmere::bridge {

namespace {

constexpr std::string_view kNotFound = "Command {} not found";
constexpr std::string_view kNotAllowed = "Command {} not allowed by ACL";
constexpr std::string_view kHandlerFailed = "Quillon could not finish {}: {}";
constexpr std::string_view kPageGone = "the page of the {} window was loaded again";

// Runs a handler so that the call is answered even when the handler throws.
Answer guarded(const std::string& command, const std::function<Answer()>& work) {
  try {
    // Only the work is inside the try. The caller passes the result to resolve afterwards, so a
    // throwing resolver cannot lead to a second answer.
    return work();
  } catch (const std::exception& error) {
    return Answer::error(fmt::format(fmt::runtime(kHandlerFailed), command, error.what()));
  } catch (...) {
    return Answer::error(fmt::format(fmt::runtime(kHandlerFailed), command, "unknown error"));
  }
}

}  // namespace

// ---- channels -------------------------------------------------------------------------------

struct Channel::Shared {
  App& app;
  std::string window;
  std::uint64_t id;
  std::uint64_t load;  // the load of the window's page that made the call
  std::mutex mutex;
  // Index of the next value, guarded by mutex. After three sends, numbered 0 to 2, the end marker
  // carries 3.
  std::uint64_t next = 0;

  // Members are initialised in declaration order, so window must stay declared above load:
  // page_load reads the member, not the moved-from parameter.
  Shared(App& a, std::string w, std::uint64_t i) : app(a), window(std::move(w)), id(i), load(app.page_load(window)) {}
  // The last holder let go: the page learns which index would have come next.
  ~Shared() { app.deliver_to_load(window, load, channel_message(id, next, std::nullopt)); }
};

Channel::Channel(App& app, std::string window, std::uint64_t id)
    : shared_(std::make_shared<Shared>(app, std::move(window), id)) {}

std::expected<void, std::string> Channel::send(const json::Value& value, std::function<void()> lost) const {
  // Numbering and handing over under one lock keeps the values in the order sent.
  std::lock_guard lock(shared_->mutex);
  // A refused send uses up no index and drops `lost` without running it; the caller learns of the
  // failure from the returned error alone.
  if (shared_->app.page_load(shared_->window) != shared_->load)
    return std::unexpected(fmt::format(fmt::runtime(kPageGone), shared_->window));
  // The load goes along with the message because the page may be loaded again after the check
  // above.
  shared_->app.deliver_to_load(shared_->window, shared_->load, channel_message(shared_->id, shared_->next++, value),
                               std::move(lost));
  return {};
}

std::uint64_t Channel::id() const { return shared_->id; }
const std::string& Channel::window() const { return shared_->window; }

std::optional<std::uint64_t> channel_id(const json::Value& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  text.remove_prefix(kChannelPrefix.size());
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole rest must be digits that fit 64 bits: "__CHANNEL__:7" gives 7, while "__CHANNEL__:",
  // "__CHANNEL__:-7" and "__CHANNEL__:7x" give nothing.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return id;
}

// ---- argument errors ------------------------------------------------------------------------

namespace detail {

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string invalid_channel(const json::Value& value) {
  // A string is shown without JSON quotes; any other value is shown as its JSON text.
  std::string shown = value.is_string() ? value.get<std::string>() : json::dump(value);
  return fmt::format("invalid channel value `{}`, expected a string in the `{}ID` format", shown, kChannelPrefix);
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_state(std::string_view command, const std::type_info& type) {
  constexpr std::string_view kOwnNamespace = "hallmere::";
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, so it is released with free, and it must outlive the
  // view taken below.
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  std::string_view name = status == 0 && readable ? std::string_view(readable.get()) : std::string_view(type.name());
  if (name.starts_with(kOwnNamespace)) name.remove_prefix(kOwnNamespace.size());
  return fmt::format("Command `{}` cannot run: Quillon never set up its {}.", command, name);
}

}  // namespace detail

// ---- the dispatcher -------------------------------------------------------------------------

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(name);
  // The map has no stable order, so sorting makes the list repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<Runs> Dispatcher::runs(std::string_view name) const {
  auto it = commands_.find(std::string(name));
  if (it == commands_.end()) return std::nullopt;
  return it->second.runs;
}

bool Dispatcher::handle(const Call& call, const Payload& payload, const Resolver& resolve) const {
  auto it = commands_.find(call.command);
  if (it == commands_.end()) return false;
  const Command& command = it->second;
  // Arguments are read here, before any queueing, so a bad call is answered at once and takes no
  // place among the ordered calls.
  auto work = command.read(call, payload);
  if (!work) {
    resolve(Answer::error(std::move(work.error())));
    return true;
  }
  // The task owns copies of the name and the resolver, since pool work may run after handle has
  // returned and its references are gone.
  auto task = [name = call.command, work = std::move(*work), resolve] { resolve(guarded(name, work)); };
  switch (command.runs) {
    case Runs::main: task(); break;
    case Runs::pool: pool_.submit(std::move(task)); break;
    case Runs::ordered: pool_.submit_in_order(std::move(task)); break;
  }
  return true;
}

// ---- the page's messages --------------------------------------------------------------------

bool is_bridge_page(std::string_view page_address) {
  auto page = url::parse(page_address);
  return page && page->scheme == context::kPageScheme && page->has_authority && page->host == context::kPageHost &&
         !page->port;
}

void receive(App& app, std::string_view window, std::string_view page_address, const Inbound& inbound,
             Resolver resolve) {
  const std::string& name = inbound.command;
  bool own_page = is_bridge_page(page_address);
  if (name.starts_with(plugins::kPrefix)) {
    // Plugin names are judged before the own-page test below, so refusal is given own_page and
    // decides for foreign pages too.
    if (auto refused = plugins::refusal(name, window, own_page)) return resolve(Answer::error(*refused));
    return plugins::run(app, window, name, inbound.payload.args, resolve);
  }
  // A foreign page loaded into a window reaches none of the program's commands.
  if (!own_page) return resolve(Answer::error(fmt::format(fmt::runtime(kNotAllowed), name)));
  Call call{app, name, std::string(window)};
  // False means that resolve was not called, so answering here cannot answer the call twice.
  if (!app.commands().handle(call, inbound.payload, resolve))
    resolve(Answer::error(fmt::format(fmt::runtime(kNotFound), name)));
}

}  // namespace hallmere::bridge
