/*
 * Performs one blocking HTTPS request and returns the status and body, or a sentence saying why it
 * failed. `fetch` sets up a new libcurl handle for each call; while the transfer runs, libcurl
 * calls `take` with each piece of the body and `progress` to ask whether to go on, and either can
 * end it.
 */
#include "app/updates/fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "app/context.hpp"
#include "app/updates/release.hpp"

namespace hallmere::updates {

namespace {

constexpr long kMaxRedirects = 5;
constexpr long kConnectSeconds = 30;
// A download slower than this for this long has stalled.
constexpr long kSlowBytesPerSecond = 1024;
constexpr long kSlowSeconds = 60;

// `too_large` is kept because libcurl sees only a failed write when `take` refuses data.
struct Body {
  std::string bytes;
  std::uint64_t cap = 0;
  bool too_large = false;
};

std::size_t take(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<Body*>(target);
  std::size_t n = size * count;
  // Tested before appending, so the body never exceeds the cap: with a cap of 10 and 8 bytes held,
  // 2 more fit and 3 end the transfer.
  if (body->bytes.size() + n > body->cap) {
    body->too_large = true;
    return 0;  // ends the transfer
  }
  body->bytes.append(data, n);
  return n;
}

int progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* flag = static_cast<const std::atomic<bool>*>(stop);
  return flag && flag->load() ? 1 : 0;
}

std::string user_agent() {
  return fmt::format("{}/{} ({}; {})", context::config().product_name, context::config().version, kTarget, kArch);
}

}  // namespace

std::expected<Fetched, std::string> fetch(const Fetch& request) {
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return std::unexpected("the download could not be prepared");
  CURL* curl = handle.get();
  std::string url(request.url);
  std::string agent = user_agent();
  Body body;
  body.cap = request.cap;
  char error[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.time_limit.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kSlowBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kSlowSeconds);
  // Refuses early when the server announces a larger size; `take` covers replies that announce
  // none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.cap));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // libcurl calls `progress` only when this is off.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.stop));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_blob roots{};
  if (!request.roots.empty()) {
    roots = {const_cast<char*>(request.roots.data()), request.roots.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
  }

  CURLcode done = curl_easy_perform(curl);
  // Comes first so that the caller reads about the size, not about a failed write.
  if (body.too_large || done == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(fmt::format("the download is larger than {} bytes", request.cap));
  if (done != CURLE_OK) return std::unexpected(std::string(error[0] ? error : curl_easy_strerror(done)));
  Fetched fetched;
  // An HTTP error such as 404 arrives here too, as a success with that status; the caller must
  // look at it.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
  fetched.body = std::move(body.bytes);
  return fetched;
}

}  // namespace hallmere::updates
