// The default browser and desktop notifications.
#pragma once

#include "app/desktop.hpp"

namespace hallmere::shell {

// Hands an address to the user's default handler for its scheme, and starts the desktop's
// programs as its menus do. Main thread.
class BrowserOpener final : public desktop::Opener {
 public:
  std::expected<void, std::string> open(std::string_view address) override;
  std::expected<void, std::string> launch(const desktop::Launch& program) override;
};

// Shows notifications through the desktop's notification service. Any thread.
class DesktopNotifier final : public desktop::Notifier {
 public:
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override;
};

}  // namespace hallmere::shell
