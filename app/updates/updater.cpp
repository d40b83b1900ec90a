/*
 * Finds, downloads and installs newer releases, and gives a background thread its timing and
 * shutdown. check asks the configured addresses for an offer, download fetches its package, and
 * install hands the bytes to install_package; the last two both go through verified. The thread
 * sleeps in wait_until, which ask and the destructor cut short through flags guarded by
 * thread_lock_. stopping_ is also passed by pointer to the fetches and the install, so one flag
 * ends both the waiting and the work.
 */
#include "app/updates/updater.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "app/updates/fetch.hpp"
#include "app/updates/install.hpp"
#include "common/crypto.hpp"

namespace hallmere::updates {

namespace {

// A release description is a few hundred bytes; anything much larger is not one.
constexpr std::uint64_t kMaxDescriptionBytes = 64 * 1024;
constexpr std::chrono::seconds kDescriptionTime{60};
// A package may take long on a slow line; a stalled one ends sooner (see fetch.cpp).
constexpr std::chrono::seconds kPackageTime{60 * 60};
constexpr long kNoContent = 204;
constexpr long kOk = 200;

// A signature that fails may be an attack on the download: it is named even where the cycle
// otherwise stays silent.
constexpr std::string_view kRefused = "Quillon did not install version {}: {}\n";

std::expected<void, std::string> refused(const Update& update, std::string reason) {
  std::fputs(fmt::format(fmt::runtime(kRefused), update.version.text, reason).c_str(), stderr);
  return std::unexpected(std::move(reason));
}

}  // namespace

std::expected<Options, std::string> options_from(const context::Updater& entry, std::string_view running_version,
                                                 const std::filesystem::path& running_program) {
  Options options;
  // Stored unchecked: a program outside a versioned install can still check and download, and only
  // install turns it down, through layout_of.
  options.running_program = running_program;
  auto running = parse_version(running_version);
  if (!running) return std::unexpected(fmt::format("this program's version {} is not a version", running_version));
  options.running = std::move(*running);
  for (const auto& endpoint : entry.endpoints) {
    if (!endpoint.starts_with("https://"))
      return std::unexpected(fmt::format("the update address {} is not https", endpoint));
    options.endpoints.push_back(endpoint);
  }
  if (options.endpoints.empty()) return std::unexpected("the updater has no address");
  auto file = common::crypto::from_base64(entry.pubkey);
  if (!file) return std::unexpected("the updater's public key is not base64");
  auto key = minisign::read_public_key(*file);
  if (!key) return std::unexpected(fmt::format("the updater's public key cannot be used: {}", key.error()));
  options.key = *key;
  return options;
}

// The flag is set under the lock so that wait_until cannot test it, miss the change and then sleep
// through the notification. The join lets the thread finish before the members it uses are
// destroyed; a body that ignores Wake::stop would block here.
Updater::~Updater() {
  {
    std::lock_guard lock(thread_lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::expected<std::optional<Update>, std::string> Updater::check() const {
  // Holds the last address's failure only. options_from refuses an empty list, so with its options
  // the loop sets this before it can be returned.
  std::string failure;
  // Each address in turn, until one answers.
  for (const auto& endpoint : options_.endpoints) {
    auto url = endpoint_for(endpoint);
    auto fetched = fetch({.url = url, .cap = kMaxDescriptionBytes, .time_limit = kDescriptionTime,
                          .roots = options_.roots, .stop = &stopping_});
    if (!fetched) {
      failure = fetched.error();
      continue;
    }
    // Counts as an answer: nothing is on offer, and the remaining addresses are not asked.
    if (fetched->status == kNoContent) return std::optional<Update>{};
    if (fetched->status != kOk) {
      failure = fmt::format("the update server answered {}", fetched->status);
      continue;
    }
    // The first 200 answer is final, even when its description cannot be read; only failed fetches
    // and other statuses move on to the next address.
    return read_release(fetched->body, options_.running);
  }
  return std::unexpected(failure);
}

std::expected<void, std::string> Updater::verified(const Update& update, std::string_view bytes) const {
  // The cheap size test comes before the signature check, which has to go through the whole
  // package.
  if (bytes.size() != update.size)
    return refused(update, fmt::format("its package has {} bytes instead of {}", bytes.size(), update.size));
  auto comment = minisign::verify(bytes, update.signature, options_.key);
  if (!comment) return refused(update, comment.error());
  // The signed comment binds the package to its version, so a validly signed older package
  // cannot be passed off as a newer release.
  auto signed_for = minisign::signed_version(*comment);
  if (!signed_for) return refused(update, "its signature names no version");
  // Compares the exact text, not the version order: a signature for 1.5.0 does not serve an update
  // to 1.5.1.
  if (*signed_for != update.version.text)
    return refused(update, fmt::format("its signature is for version {}", *signed_for));
  return {};
}

std::expected<std::string, std::string> Updater::download(const Update& update) const {
  auto fetched = fetch({.url = update.url, .cap = update.size, .time_limit = kPackageTime, .roots = options_.roots,
                        .stop = &stopping_});
  if (!fetched) return std::unexpected(fetched.error());
  if (fetched->status != kOk) return std::unexpected(fmt::format("the download server answered {}", fetched->status));
  if (auto checked = verified(update, fetched->body); !checked) return std::unexpected(checked.error());
  return std::move(fetched->body);
}

std::expected<void, std::string> Updater::install(const Update& update, std::string_view bytes) const {
  // The bytes come from the caller, so they are checked here even if download has already checked
  // them.
  if (auto checked = verified(update, bytes); !checked) return checked;
  // Never over the running version or a newer one, whatever asked for it.
  if (update.version <= options_.running)
    return std::unexpected(fmt::format("version {} is not newer than this one", update.version.text));
  auto layout = layout_of(options_.running_program);
  if (!layout) return std::unexpected("this copy of Quillon was not installed where it can update itself");
  return install_package(*layout, update.version, bytes, &stopping_);
}

// Gives a copy, so the caller holds nothing that a later remember could change once the lock is
// released.
std::optional<Ready> Updater::waiting() const {
  std::lock_guard lock(ready_lock_);
  return ready_;
}

void Updater::remember(const Ready& ready) {
  std::lock_guard lock(ready_lock_);
  ready_ = ready;
}

// exchange returns the old value, so of several callers at once only the one that turned false
// into true gets the run. That caller must call end_run on every way out, or later runs are
// refused; a caller that got false must not call it.
bool Updater::take_run() { return !checking_.exchange(true); }

void Updater::end_run() { checking_ = false; }

// Call it once at most: assigning over a std::thread that is still joinable ends the program.
void Updater::start_thread(std::function<void()> body) { thread_ = std::thread(std::move(body)); }

Updater::Wake Updater::wait_until(std::chrono::steady_clock::time_point due) {
  std::unique_lock lock(thread_lock_);
  // The flags are tested before sleeping, so an ask made earlier returns at once instead of being
  // lost.
  wake_.wait_until(lock, due, [&] { return stopping_.load() || asked_; });
  // Stopping wins over a pending ask, so shutdown does not start another run.
  if (stopping_) return Wake::stop;
  // Reading the flag also clears it: several asks before one wake count as one, and the next wait
  // sleeps again.
  if (std::exchange(asked_, false)) return Wake::asked;
  return Wake::due;
}

void Updater::ask() {
  {
    std::lock_guard lock(thread_lock_);
    asked_ = true;
  }
  wake_.notify_all();
}

}  // namespace hallmere::updates
