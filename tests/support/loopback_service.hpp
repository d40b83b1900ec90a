// The loopback service (tests/fake-service) on a free port for as long as a test runs: starting
// it, steering it through its test endpoints and calling its routes as a signed-in person, and
// reading what a child program writes.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/process/child.hpp"
#include "tests/support/testing.hpp"

namespace testing_support::loopback {

inline std::filesystem::path source_dir() { return std::getenv("QV_SOURCE_DIR"); }
inline std::filesystem::path build_dir() { return std::getenv("QV_BUILD_DIR"); }

// What a child started with `pipe_output` has written by the end of its first line, or by the
// time `seconds` pass.
inline std::string first_line(hallmere::process::Child& child, int seconds) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{child.output().get(), POLLIN, 0};
    if (::poll(&ready, 1, 500) <= 0) continue;
    char buffer[512];
    auto n = ::read(child.output().get(), buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line;
}

// What a child started with `pipe_output` has written and not yet been read, without waiting.
inline std::string read_available(hallmere::process::Child& child) {
  std::string out;
  pollfd ready{child.output().get(), POLLIN, 0};
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
    char buffer[512];
    auto n = ::read(child.output().get(), buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// The loopback service on a free port, for as long as the test runs.
struct LoopbackService {
  std::optional<hallmere::process::Child> child;
  std::string api;

  // `options` go to its command line as they stand (say, "--ai-tool-host HOST").
  void start(const std::string& options = "") {
    auto command = "cd " + quoted((source_dir() / "page").string()) +
                   " && exec node_modules/.bin/tsx ../tests/fake-service/main.ts --port 0 " + options;
    auto started = hallmere::process::Child::start("/bin/sh", {"-c", command}, {.pipe_output = true});
    ASSERT_TRUE(started) << started.error();
    child.emplace(std::move(*started));
    // Its first line names the address: "The loopback service answers at http://127.0.0.1:N (...".
    auto line = first_line(*child, 30);
    const std::string marker = "answers at ";
    auto at = line.find(marker);
    ASSERT_NE(at, std::string::npos) << "the loopback service did not start: " << line;
    auto from = at + marker.size();
    api = line.substr(from, line.find(' ', from) - from);
  }

  // Calls one of its test endpoints (`/__fake/{what}`) with a JSON body (none when empty); gives
  // the answer's text.
  std::string steer(const std::string& what, const std::string& json, const std::string& method = "POST") const {
    auto ran = run("node -e 'fetch(process.argv[1], {method: process.argv[2], body: process.argv[3] || undefined})"
                   ".then((r) => r.text()).then((t) => process.stdout.write(t))' " +
                   quoted(api + "/__fake/" + what) + " " + quoted(method) + " " + quoted(json));
    EXPECT_EQ(ran.status, 0) << what << ": " << ran.out;
    return ran.out;
  }
};

// A call of the loopback service as the signed-in person; gives the answer's text.
inline std::string call(const LoopbackService& service, const std::string& token, const std::string& method, const std::string& path,
                        const std::string& body = "") {
  auto ran = run("node -e 'fetch(process.argv[1], {method: process.argv[2], headers: {authorization: `Bearer ${process.argv[3]}`, "
                 "\"content-type\": \"application/json\"}, body: process.argv[4] || undefined})"
                 ".then((r) => r.text()).then((t) => process.stdout.write(t))' " +
                 quoted(service.api + path) + " " + quoted(method) + " " + quoted(token) + " " + quoted(body));
  EXPECT_EQ(ran.status, 0) << path << ": " << ran.out;
  return ran.out;
}

// The text of a JSON member, found by its name after `after` (enough for these answers).
inline std::string member(const std::string& json, const std::string& name, std::size_t after = 0) {
  auto at = json.find("\"" + name + "\":\"", after);
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

}  // namespace testing_support::loopback
