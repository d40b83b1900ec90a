// The local reader's shared state, the probe that chooses which coding assistant reads, the
// version check, a reading with the chosen one, and the sweep. One run lock covers every
// probe, reading and sweep, so runs of the user's assistant never overlap.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/reader/env.hpp"
#include "app/reader/error.hpp"
#include "app/reader/request.hpp"
#include "common/json.hpp"

namespace hallmere::reader {

// The agents that may serve as the reader, each with the one version that was tested; any
// other version, and any agent not listed, is refused.
using Tested = std::vector<std::pair<Agent, std::string>>;
inline const Tested kTested = {{Agent::claude_code, "2.1.332"}};

enum class AgentState { ready, not_installed, not_verified, refused_version, cannot_answer };

constexpr auto enum_words(AgentState) {
  return std::array{std::pair{AgentState::ready, std::string_view{"ready"}},
                    std::pair{AgentState::not_installed, std::string_view{"not_installed"}},
                    std::pair{AgentState::not_verified, std::string_view{"not_verified"}},
                    std::pair{AgentState::refused_version, std::string_view{"refused_version"}},
                    std::pair{AgentState::cannot_answer, std::string_view{"cannot_answer"}}};
}

struct AgentReport {
  Agent agent = Agent::claude_code;
  AgentState state = AgentState::not_installed;
  std::string detail;

  static constexpr auto fields() {
    return std::tuple{common::json::field("agent", &AgentReport::agent), common::json::field("state", &AgentReport::state),
                      common::json::field("detail", &AgentReport::detail)};
  }
  friend bool operator==(const AgentReport&, const AgentReport&) = default;
};

// The probe's reply: ready {kind, agent, version, agents} or none {kind, reason, agents}.
struct ReaderStatus {
  bool ready = false;
  Agent agent = Agent::claude_code;  // ready only
  std::string version;               // ready only
  std::string reason;                // none only
  std::vector<AgentReport> agents;
};

struct Chosen {
  Agent agent = Agent::claude_code;
  std::filesystem::path program;
};

// The question a probe asks an agent whose version passed: nothing when it answered.
using Ask = std::function<Result<void>(const Env& env, Agent agent, const std::filesystem::path& program)>;

// The schema of the probe question's answer: a list of strings named "memories".
common::json::Value probe_schema();

// Asks Claude Code to reply with an empty list, through the same locked-down command line as a
// reading, within 90 seconds. Other agents have no tested command line.
Result<void> ask_real(const Env& env, Agent agent, const std::filesystem::path& program);

// Runs `program --version` (30 seconds) and gives its first word when it is exactly the tested
// version. Every error carries `agent`.
Result<std::string> check_version(const Env& env, const Tested& tested, Agent agent, const std::filesystem::path& program);

class Inner {
 public:
  // Sweeps, then tries each agent in order and chooses the first that answers; when none
  // does, there is no chosen reader afterwards. Fails only when the sweep fails.
  Result<ReaderStatus> probe_with(const Env& env, const Tested& tested, const Ask& ask);
  // Reads with the chosen reader; a bad request fails before anything waits or starts.
  Result<std::vector<common::json::Value>> read_with(const Env& env, const ReadRequest& request,
                                                     const Tested& tested = kTested);
  Result<void> sweep_with(const Env& env);

  std::optional<Chosen> chosen();  // waits for the run in progress

 private:
  void choose(std::optional<Chosen> chosen);  // the caller holds run_

  std::mutex run_;  // held for the whole of every probe, reading and sweep
  std::mutex chosen_lock_;  // taken only while run_ is held
  std::optional<Chosen> chosen_;
};

// The shared state object the reader's commands look up.
struct Reader {
  std::shared_ptr<Inner> inner = std::make_shared<Inner>();
};

}  // namespace hallmere::reader

template <>
struct common::json::Codec<hallmere::reader::ReaderStatus> {
  static Value write(const hallmere::reader::ReaderStatus& status);
};
