#include "app/reader/commands.hpp"

#include <exception>

#include <fmt/format.h>

#include "app/bridge/bridge.hpp"
#include "app/module.hpp"
#include "app/reader/reader.hpp"
#include "app/setup/env.hpp"

namespace hallmere::reader {

namespace {

constexpr std::string_view kThreadFailed = "the reader's thread failed: {}";
constexpr std::string_view kUnknownFailure = "an unknown failure";

// The work of one command with the reader's places; a failure that escapes it is still answered
// as the reader's record, which is what the page acts on.
template <class T, class Work>
Result<T> with_env(const setup::EnvOverride* registered, Reader& reader, Work work) {
  try {
    auto env = Env::real(registered);
    if (!env) return std::unexpected(env.error());
    return work(reader.inner, *env);
  } catch (const std::exception& failure) {
    return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kThreadFailed), failure.what()));
  } catch (...) {
    return fail(ErrorKind::spawn, fmt::format(fmt::runtime(kThreadFailed), kUnknownFailure));
  }
}

}  // namespace

void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using Places = bridge::OptionalState<setup::EnvOverride>;
  using bridge::State;
  // A probe may run the user's assistant for two minutes and a reading for up to an hour: both
  // wait on the pool, one run at a time under the reader's lock.
  commands.pool("reader_probe", {}, [](const Call&, State<Reader> reader, Places places) {
    return with_env<ReaderStatus>(places, reader, [](const std::shared_ptr<Inner>& inner, const Env& env) {
      return inner->probe_with(env, kTested, ask_real);
    });
  });
  commands.pool("reader_read", {"request"}, [](const Call&, State<Reader> reader, Places places, ReadRequest request) {
    return with_env<std::vector<common::json::Value>>(
        places, reader, [&](const std::shared_ptr<Inner>& inner, const Env& env) { return inner->read_with(env, request); });
  });
  commands.pool("reader_sweep", {}, [](const Call&, State<Reader> reader, Places places) {
    return with_env<void>(places, reader,
                          [](const std::shared_ptr<Inner>& inner, const Env& env) { return inner->sweep_with(env); });
  });
}

run::Module module() {
  return {.name = "reader", .manage = run::manage_new<Reader>, .commands = register_commands};
}

}  // namespace hallmere::reader
