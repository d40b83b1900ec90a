// Reading other programs' windows through qv-window: which application is in front, whether
// this program may read it, and the text of its window. Each run has a hard time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_text/offer.hpp"

namespace hallmere::window_text {

class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::optional<FrontApp> front() = 0;  // the application in front, if any
  // Whether this program may read other windows; the error says why nobody can tell (the
  // reader program is not in this install).
  virtual std::expected<bool, std::string> trusted() = 0;
  virtual std::expected<bool, std::string> request() = 0;  // the same, after asking the desktop to allow it
  // The text of the focused window of that process.
  virtual std::expected<WindowRead, ReadError> read(std::int32_t pid) = 0;
};

// qv-window: QV_WINDOW_HELPER when set, else beside this program's executable, else found
// along PATH.
class Helper final : public Reader {
 public:
  std::optional<FrontApp> front() override;
  std::expected<bool, std::string> trusted() override;
  std::expected<bool, std::string> request() override;
  std::expected<WindowRead, ReadError> read(std::int32_t pid) override;

  // The program's whole output, when it ended within the limit and wrote UTF-8. Its output is
  // read while it runs, since a full pipe would keep it from ever ending.
  static std::optional<std::string> run(const std::vector<std::string>& args, std::chrono::milliseconds limit);
};

// A reader without any program (QV_FORCE_MOCK=1): one fixed application and text.
class MockReader final : public Reader {
 public:
  std::optional<FrontApp> front() override;
  std::expected<bool, std::string> trusted() override { return true; }
  std::expected<bool, std::string> request() override { return true; }
  std::expected<WindowRead, ReadError> read(std::int32_t pid) override;
};

std::string helper_path();

// The mock when QV_FORCE_MOCK is exactly "1", else the helper.
std::unique_ptr<Reader> make_reader();

}  // namespace hallmere::window_text
