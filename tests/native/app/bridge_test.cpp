// The command bridge: argument reading with its exact texts, main and pool commands, error
// values, channels, unknown names, foreign pages and the facility grant.
#include "app/bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "app/plugins.hpp"
#include "fake_desktop.hpp"

namespace {

using namespace hallmere;
namespace json = common::json;
using testing_support::FakeDesktop;

// The page that calls come from unless a test names another; the foreign page test passes its own.
constexpr std::string_view kPage = "hallmere://app/index.html";

// An error value with more than a text. `fields()` pairs each JSON name with its member, and the
// answer carries them in that order, code before message.
struct CaptureError {
  std::string code;
  std::string message;
  static constexpr auto fields() {
    return std::tuple{json::field("code", &CaptureError::code), json::field("message", &CaptureError::message)};
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  // Declared before `app`, which is built from its ports, so the desktop is there first and is
  // destroyed last.
  FakeDesktop desktop;
  App app{desktop.ports()};

  // Sends one page message and waits for its answer.
  bridge::Answer call(std::string_view text, std::string_view window = "main", std::string_view page = kPage) {
    return testing_support::call(app, desktop, text, window, page);
  }
};

TEST_F(BridgeTest, ArgumentErrorsRejectTheCallWithTheFrameworkTexts) {
  // Atomic because pool handlers may run on another thread than the test.
  std::atomic<int> ran = 0;
  // The names in braces are matched in order to the handler's parameters after the call itself,
  // and an error text quotes the name whose value could not be read.
  app.commands().main("sign_in_open", {"url"}, [&](const bridge::Call&, std::string) { ++ran; });
  app.commands().pool("capture_ack", {"id", "index"}, [&](const bridge::Call&, std::string, std::uint32_t) { ++ran; });
  app.commands().pool("session_files", {"key", "sinceMs"}, [&](const bridge::Call&, std::string, std::uint64_t) { ++ran; });
  app.commands().pool("capture_start", {"kind", "live", "onEvent"},
                      [&](const bridge::Call&, std::string, bool, bridge::Channel) { ++ran; });

  struct Case {
    std::string message;
    std::string error;
  };
  // A wrong JSON type and a number out of range get different texts. 4294967296 is 2^32, one more
  // than a u32 holds, so it is an "invalid value", as is -5 for a u64, while the string "3" is an
  // "invalid type" and is not converted. A message with a bytes payload has no keys at all, so its
  // first named argument fails.
  const std::vector<Case> cases = {
      {R"({"id":1,"cmd":"sign_in_open","args":{}})",
       "invalid args `url` for command `sign_in_open`: command sign_in_open missing required key url"},
      {R"({"id":1,"cmd":"sign_in_open","args":{"url":5}})",
       "invalid args `url` for command `sign_in_open`: invalid type: integer `5`, expected a string"},
      {R"({"id":1,"cmd":"capture_ack","args":{"id":"a","index":"3"}})",
       "invalid args `index` for command `capture_ack`: invalid type: string \"3\", expected u32"},
      {R"({"id":1,"cmd":"capture_ack","args":{"id":"a","index":4294967296}})",
       "invalid args `index` for command `capture_ack`: invalid value: integer `4294967296`, expected u32"},
      {R"({"id":1,"cmd":"capture_ack","args":{"index":1}})",
       "invalid args `id` for command `capture_ack`: command capture_ack missing required key id"},
      {R"({"id":1,"cmd":"session_files","args":{"key":"codex","sinceMs":-5}})",
       "invalid args `sinceMs` for command `session_files`: invalid value: integer `-5`, expected u64"},
      {R"({"id":1,"cmd":"capture_ack","bytes":"aGk="})",
       "invalid args `id` for command `capture_ack`: command capture_ack expected a value for key id but the IPC "
       "call used a bytes payload"},
      {R"({"id":1,"cmd":"capture_start","args":{"kind":"meeting","live":false,"onEvent":"nope"}})",
       "invalid args `onEvent` for command `capture_start`: invalid channel value `nope`, expected a string in the "
       "`__CHANNEL__:ID` format"},
      {R"({"id":1,"cmd":"capture_start","args":{"kind":"meeting","live":false,"onEvent":"__CHANNEL__:x1"}})",
       "invalid args `onEvent` for command `capture_start`: invalid channel value `__CHANNEL__:x1`, expected a string "
       "in the `__CHANNEL__:ID` format"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.message);
    EXPECT_FALSE(answer.ok) << c.message;
    // The error is a plain JSON string, compared whole, so a change of one character in the
    // wording fails here.
    EXPECT_EQ(answer.value, json::Value(c.error)) << c.message;
  }
  // One bad argument is enough to keep the handler from running, even when an earlier one was read
  // well, as with `id` "a" before a bad `index`.
  EXPECT_EQ(ran, 0);
}

TEST_F(BridgeTest, OptionalArgumentsAreAbsentWhenMissingOrNullAndExtraKeysAreIgnored) {
  // One entry for each call that reached the handler, so the test can tell an absent value from a
  // wrong one.
  std::vector<std::pair<std::optional<std::string>, std::optional<std::uint32_t>>> seen;
  app.commands().main("source_pause", {"key", "minutes"},
                      [&](const bridge::Call&, std::optional<std::string> key, std::optional<std::uint32_t> minutes) {
                        seen.emplace_back(key, minutes);
                      });
  EXPECT_TRUE(call(R"({"id":1,"cmd":"source_pause","args":{}})").ok);
  // A null `key` reads just like a missing one, 15 arrives as a value, and `other`, which the
  // command never named, does no harm.
  EXPECT_TRUE(call(R"({"id":2,"cmd":"source_pause","args":{"key":null,"minutes":15,"other":true}})").ok);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(std::optional<std::string>{}, std::optional<std::uint32_t>{}));
  EXPECT_EQ(seen[1], std::make_pair(std::optional<std::string>{}, std::optional<std::uint32_t>{15}));
}

namespace counting {
// Two shared state objects of a test program: one registered, one never.
struct Tally {
  // Atomic because `tally_add` is a main command and `tally_both` a pool command, and both add to
  // the same object.
  std::atomic<int> count = 0;
};
// Never handed to `app.manage`, so a handler that asks for it can't be run.
struct Missing {};
}  // namespace counting

TEST_F(BridgeTest, StateArgumentsReadNoKeyAndAMissingStateRefusesTheCall) {
  app.manage(std::make_shared<counting::Tally>());
  // Two parameters but one name: a state parameter takes no name from the list, wherever it
  // stands. Here it comes before `by`, in `tally_both` after it, and `by` is matched to the
  // integer both times.
  app.commands().main("tally_add", {"by"}, [](const bridge::Call&, bridge::State<counting::Tally> tally, int by) {
    return tally->count += by;
  });
  app.commands().pool("tally_both", {"by"},
                      [](const bridge::Call&, int by, bridge::State<counting::Tally> tally,
                         bridge::State<counting::Missing>) { tally->count += by; });

  auto added = call(R"({"id":1,"cmd":"tally_add","args":{"by":3}})");
  EXPECT_TRUE(added.ok);
  EXPECT_EQ(added.value, json::Value(3));
  // The error still names `by`, which shows that the state parameter ahead of it did not shift the
  // names.
  EXPECT_EQ(call(R"({"id":2,"cmd":"tally_add","args":{"by":"x"}})").value,
            json::Value("invalid args `by` for command `tally_add`: invalid type: string \"x\", expected i32"));

  // `Tally` is there and `by` is good, but the one missing object refuses the whole call. The
  // answer names the type, and the count stays at the 3 from the first call.
  auto refused = call(R"({"id":3,"cmd":"tally_both","args":{"by":5}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            json::Value("Command `tally_both` cannot run: Quillon never set up its (anonymous namespace)::counting::Missing."));
  EXPECT_EQ(app.state<counting::Tally>().count, 3) << "the handler did not run";
}

TEST_F(BridgeTest, AnOptionalStateReadsNoKeyAndIsNullWhileItsObjectIsMissing) {
  // Unlike a plain state parameter, an optional one lets the handler run without its object and
  // leaves the check to the handler, which answers -1 here.
  app.commands().main("tally_or_none", {"by"},
                      [](const bridge::Call&, bridge::OptionalState<counting::Tally> tally, int by) {
                        return tally ? tally.get()->count += by : -1;
                      });
  EXPECT_EQ(call(R"({"id":1,"cmd":"tally_or_none","args":{"by":2}})").value, json::Value(-1));
  // Registered after the command and after its first call, yet the second call finds it: the
  // object is looked up for each call, not when the command is added. The count goes from 0 to 2.
  app.manage(std::make_shared<counting::Tally>());
  EXPECT_EQ(call(R"({"id":2,"cmd":"tally_or_none","args":{"by":2}})").value, json::Value(2));
  EXPECT_EQ(app.state<counting::Tally>().count, 2);
}

TEST_F(BridgeTest, RepliesAndErrorValuesTravelAsJson) {
  // A handler that returns nothing answers with JSON null, not with an empty answer.
  app.commands().main("reply_null", {}, [](const bridge::Call&) {});
  app.commands().main("reply_text", {}, [](const bridge::Call&) { return std::string("mock"); });
  app.commands().main("fail_text", {}, [](const bridge::Call&) -> std::expected<int, std::string> {
    return std::unexpected("That source is off.");
  });
  // The error side may be a record as well as a text; `CaptureError::fields()` turns it into a
  // JSON object, even though the success side is void.
  app.commands().pool("fail_record", {}, [](const bridge::Call&) -> std::expected<void, CaptureError> {
    return std::unexpected(CaptureError{"permission_denied", "No microphone."});
  });
  // An exception doesn't leave the bridge: it becomes an error answer that holds the command's
  // name and the exception's own text.
  app.commands().main("throws", {}, [](const bridge::Call&) -> int { throw std::runtime_error("boom"); });

  // This message has no `args` at all, which is fine for a command that names none.
  EXPECT_EQ(call(R"({"id":1,"cmd":"reply_null"})").value, json::Value(nullptr));
  EXPECT_EQ(call(R"({"id":1,"cmd":"reply_text","args":{}})").value, json::Value("mock"));
  auto text = call(R"({"id":1,"cmd":"fail_text","args":{}})");
  EXPECT_FALSE(text.ok);
  EXPECT_EQ(text.value, json::Value("That source is off."));
  auto record = call(R"({"id":1,"cmd":"fail_record","args":{}})");
  EXPECT_FALSE(record.ok);
  EXPECT_EQ(json::dump(record.value), R"({"code":"permission_denied","message":"No microphone."})");
  auto thrown = call(R"({"id":1,"cmd":"throws","args":{}})");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.value, json::Value("Quillon could not finish throws: boom"));

  // The wire form of a failed call: the id is sent back as it came, and the value stands under
  // "err".
  EXPECT_EQ(bridge::reply_message(json::Value(7), bridge::Answer::error("no")),
            R"({"kind":"reply","id":7,"err":"no"})");
}

TEST_F(BridgeTest, UnknownNamesAndNamesThatDifferInCaseAreNotFound) {
  app.commands().main("status_get", {}, [](const bridge::Call&) { return 1; });
  // A swapped letter, two changes of case and a name that was not added here all get the same
  // answer, which repeats the name as it was sent.
  for (std::string name : {"status_gte", "Status_get", "STATUS_GET", "capture_start"}) {
    auto answer = call(R"({"id":1,"cmd":")" + name + R"(","args":{}})");
    EXPECT_EQ(answer.value, json::Value("Command " + name + " not found"));
  }
}

TEST_F(BridgeTest, ASlowPoolCommandDoesNotHoldUpMainCommands) {
  // Holds the pool command until the test lets it go. The future is shared because a plain one
  // can't be copied into the handler.
  std::promise<void> release;
  auto released = release.get_future().share();
  app.commands().pool("setup_apply_tool", {}, [released](const bridge::Call&) {
    released.wait();
    return std::string("applied");
  });
  app.commands().main("status_get", {}, [](const bridge::Call&) { return std::string("on"); });

  std::optional<bridge::Answer> slow;
  // Goes to the bridge directly, since `call` would wait for an answer that can't come before the
  // release. The answer is posted to the desktop's queue, so `slow` is only written on the test's
  // own thread, while it drains that queue.
  bridge::receive(app, "main", kPage, *bridge::parse_inbound(R"({"id":1,"cmd":"setup_apply_tool"})"),
                  [&](bridge::Answer a) { desktop.post([&slow, a] { slow = a; }); });
  // Answered while the pool command is still blocked. Waiting for it runs the posted tasks too, so
  // the next check would see an early answer.
  EXPECT_EQ(call(R"({"id":2,"cmd":"status_get"})").value, json::Value("on"));
  EXPECT_FALSE(slow.has_value());
  release.set_value();
  EXPECT_TRUE(desktop.run_until([&] { return slow.has_value(); }));
  EXPECT_EQ(slow->value, json::Value("applied"));
  // A blocked command takes one thread of the pool, so the pool must keep several to go on with
  // others.
  EXPECT_GE(app.pool().size(), 4u);
}

TEST_F(BridgeTest, OrderedCommandsFinishInArrivalOrderWithoutHoldingUpMainCommands) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // Guards `log`, which handlers running off the test's thread write to.
  std::mutex log_lock;
  std::vector<std::string> log;
  // The two ordered commands have different names but share one queue, so the order holds between
  // them and not just within each.
  app.commands().ordered("sources_signed_out", {"how"}, [&, released](const bridge::Call&, std::string how) {
    // Only the first call waits. If the later ones could overtake it, they would be logged before
    // "pressed" and the order check at the end would fail.
    if (how == "pressed") released.wait();
    std::lock_guard lock(log_lock);
    log.push_back(how);
    return how;
  });
  app.commands().ordered("sources_signed_in", {"account"}, [&](const bridge::Call&, std::string account) {
    std::lock_guard lock(log_lock);
    log.push_back(account);
  });
  app.commands().main("status_get", {}, [](const bridge::Call&) { return std::string("on"); });

  std::vector<bridge::Answer> answers;
  for (auto text : {R"({"id":1,"cmd":"sources_signed_out","args":{"how":"pressed"}})",
                    R"({"id":2,"cmd":"sources_signed_in","args":{"account":"0123456789abcdef"}})",
                    R"({"id":3,"cmd":"sources_signed_out","args":{"how":"ended"}})"}) {
    // Sent without waiting, all three before the first can finish; each answer is added on the
    // test's thread through the desktop's queue.
    bridge::receive(app, "main", kPage, *bridge::parse_inbound(text),
                    [&](bridge::Answer a) { desktop.post([&answers, a] { answers.push_back(a); }); });
  }
  // A main command gets through while three ordered ones are held up, and no answer of theirs has
  // slipped in meanwhile.
  EXPECT_EQ(call(R"({"id":4,"cmd":"status_get"})").value, json::Value("on"));
  EXPECT_TRUE(answers.empty());
  release.set_value();
  EXPECT_TRUE(desktop.run_until([&] { return answers.size() == 3; }));
  // The log shows the order in which the handlers ran: a sign-out, the sign-in, then the second
  // sign-out, just as they were sent.
  EXPECT_EQ(log, (std::vector<std::string>{"pressed", "0123456789abcdef", "ended"}));
  EXPECT_EQ(app.commands().runs("sources_signed_in"), bridge::Runs::ordered);
}

TEST_F(BridgeTest, AChannelSendsNumberedValuesToTheCallingWindowAndEndsWhenLetGo) {
  // A copy kept outside the handler, so the channel outlives the call that brought it.
  std::optional<bridge::Channel> kept;
  app.commands().pool("capture_start", {"onEvent"}, [&](const bridge::Call&, bridge::Channel channel) {
    channel.send(json::Value("a"));
    channel.send(json::Value("b"));
    kept = channel;
    return std::string("r1");
  });
  // The call comes from the "pip" window and names channel 9, so the values must go to that window
  // under that number, not to "main".
  EXPECT_EQ(call(R"({"id":1,"cmd":"capture_start","args":{"onEvent":"__CHANNEL__:9"}})", "pip").value,
            json::Value("r1"));
  // The call was answered long ago, but the channel still works while a copy of it is held.
  kept->send(json::Value("c"));
  desktop.drain();
  // Dropping the last copy ends the channel, which sends the page an end marker.
  kept.reset();
  desktop.drain();
  std::vector<std::string> got;
  for (const auto& [window, message] : desktop.delivered) {
    EXPECT_EQ(window, "pip");
    EXPECT_EQ(message["channel"], 9);
    // An end marker has no value but an index, the number of values sent before it: after "a", "b"
    // and "c" it is 3. It dumps without quotes, which sets it apart from the texts.
    got.push_back(json::dump(message.contains("end") ? message["index"] : message["value"]));
  }
  EXPECT_EQ(got, (std::vector<std::string>{R"("a")", R"("b")", R"("c")", "3"}));
}

// A channel belongs to the page that made the call: once the window loads its page again, a
// send fails with the reason, and nothing more (not even the end marker) reaches the new page,
// which numbers its own channels.
TEST_F(BridgeTest, AChannelEndsWhenItsWindowLoadsItsPageAgain) {
  // Keeps the first page's channel alive across the second load.
  std::optional<bridge::Channel> kept;
  app.page_loaded("main");
  app.commands().pool("capture_start", {"onEvent"}, [&](const bridge::Call&, bridge::Channel channel) {
    EXPECT_TRUE(channel.send(json::Value("a")));
    kept = channel;
  });
  ASSERT_TRUE(call(R"({"id":1,"cmd":"capture_start","args":{"onEvent":"__CHANNEL__:0"}})").ok);
  int lost = 0;
  auto sent_before = kept->send(json::Value("b"), [&] { ++lost; });  // reaches the page only if it is still shown
  // Comes before the drain on purpose: "b" is still in the queue when the page changes, so it
  // finds that its page is gone.
  app.page_loaded("main");
  desktop.drain();
  // The send itself succeeded, because the first page was still shown at that moment. A good
  // result therefore means accepted, not delivered, and only the callback tells of the loss.
  EXPECT_TRUE(sent_before);
  EXPECT_EQ(lost, 1) << "the sender learns that the page it was sent to never had it";
  // Once the page is known to be gone, a send fails at once with the reason instead of being
  // queued.
  EXPECT_EQ(kept->send(json::Value("c")), std::unexpected(std::string("the page of the main window was loaded again")));
  // Letting go would normally send an end marker; the drain after it gives one the chance to
  // arrive, and the single entry below shows that none did.
  kept.reset();
  desktop.drain();
  std::vector<std::string> got;
  for (const auto& [window, message] : desktop.delivered) got.push_back(json::dump(message["value"]));
  EXPECT_EQ(got, std::vector<std::string>{R"("a")"}) << "nothing sent for the first page reaches the second";
}

// While the window loads another page, the shown page is about to go: what is sent for it waits.
// When the new page comes, the waiting values are lost (their senders learn it); when the load
// ends without one (it failed, or turned into a download), they reach the page that stayed.
TEST_F(BridgeTest, ValuesSentWhileTheWindowLoadsAnotherPageWaitForTheOutcome) {
  std::optional<bridge::Channel> kept;
  app.commands().pool("capture_start", {"onEvent"}, [&](const bridge::Call&, bridge::Channel channel) { kept = channel; });
  // The same steps run twice and differ only in how the load ends: first with a new page, then
  // with the old one staying.
  for (bool replaced : {true, false}) {
    app.page_loaded("main");
    // Clears what the round before left, so the checks below see this round alone.
    desktop.delivered.clear();
    ASSERT_TRUE(call(R"({"id":1,"cmd":"capture_start","args":{"onEvent":"__CHANNEL__:0"}})").ok);
    // From here until `page_loaded` or `page_stayed`, a send is accepted but held back.
    app.page_leaving("main");
    std::vector<std::string> lost;
    // Each callback copies its own `value`, so `lost` shows which ones were lost and in what
    // order.
    for (auto value : {"a", "b"}) EXPECT_TRUE(kept->send(json::Value(value), [&lost, value] { lost.push_back(value); }));
    desktop.drain();
    EXPECT_TRUE(desktop.delivered.empty()) << "nothing reaches a page that is about to go";
    // This is the one step where the rounds part: a new page drops the waiting values, a page that
    // stays receives them.
    if (replaced) app.page_loaded("main");
    else app.page_stayed("main");
    desktop.drain();
    std::vector<std::string> got;
    for (const auto& [window, message] : desktop.delivered) got.push_back(message["value"].get<std::string>());
    // Each value ends up in just one of the two lists: reported as lost or delivered, in the order
    // it was sent.
    if (replaced) {
      EXPECT_EQ(lost, (std::vector<std::string>{"a", "b"}));
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_TRUE(lost.empty());
      EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
      // The wait must end with the load, or the page that stayed would hear nothing more.
      ASSERT_TRUE(kept->send(json::Value("c")));
      desktop.drain();
      EXPECT_EQ(desktop.delivered.back().second["value"], "c") << "the page that stayed hears at once again";
    }
    // Lets go of this round's channel; the next round's call fills `kept` with a new one.
    kept.reset();
  }
}

// An event sent with emit_when_heard waits for the window's page to say it listens (a page that
// is loaded again must say so again), and is sent at once while it does.
TEST_F(BridgeTest, AHeldEventWaitsUntilThePageListens) {
  desktop.add("main");
  // Runs the queued tasks first and then reads every event the window has had so far, so the
  // counts below grow and never start over.
  auto links = [&] {
    desktop.drain();
    std::vector<std::string> out;
    for (const auto& event : desktop.events("main")) out.push_back(event["payload"].get<std::string>());
    return out;
  };
  // Sent before any page has loaded. It must outlast the load on the next line, unlike a channel
  // value, which belongs to one page.
  app.emit_when_heard("main", "sign-in-link", "quillon://auth/callback?code=1");
  app.page_loaded("main");
  app.emit_when_heard("main", "sign-in-link", "quillon://auth/callback?code=2");
  EXPECT_TRUE(links().empty());
  ASSERT_TRUE(call(R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"navigate"}})").ok);
  EXPECT_TRUE(links().empty()) << "listening for another event lets nothing through";
  ASSERT_TRUE(call(R"({"id":2,"cmd":"plugin:event|listen","args":{"event":"sign-in-link","handler":3}})").ok);
  // Listening lets both held events through, the oldest first.
  EXPECT_EQ(links(), (std::vector<std::string>{"quillon://auth/callback?code=1", "quillon://auth/callback?code=2"}));
  app.emit_when_heard("main", "sign-in-link", "quillon://auth/callback?code=3");
  EXPECT_EQ(links().size(), 3u);
  // The new page has not said it listens, so the old page's word no longer counts: the fourth
  // event is held and the count stays at 3.
  app.page_loaded("main");
  app.emit_when_heard("main", "sign-in-link", "quillon://auth/callback?code=4");
  EXPECT_EQ(links().size(), 3u);
  // The name of the event is enough; no `handler` is given this time.
  ASSERT_TRUE(call(R"({"id":3,"cmd":"plugin:event|listen","args":{"event":"sign-in-link"}})").ok);
  EXPECT_EQ(links().back(), "quillon://auth/callback?code=4");
}

TEST_F(BridgeTest, EventsReachEveryPageWithWhetherTheyWereMeantForIt) {
  desktop.add("main");
  desktop.add("pip");
  // Both windows get the event although it names one; only `mine` tells a page whether it was the
  // target.
  app.emit_to("main", "sign-in-link", "quillon://auth/callback?code=a");
  // An event for all is marked as meant for each window, so `mine` is true in both.
  app.emit_all("desktop-status", json::Value::object());
  desktop.drain();
  auto main = desktop.events("main");
  auto pip = desktop.events("pip");
  ASSERT_EQ(main.size(), 2u);
  ASSERT_EQ(pip.size(), 2u);
  EXPECT_EQ(main[0]["mine"], true);
  EXPECT_EQ(pip[0]["mine"], false);
  EXPECT_EQ(pip[0]["payload"], "quillon://auth/callback?code=a");
  EXPECT_EQ(main[1]["mine"], true);
  EXPECT_EQ(pip[1]["mine"], true);
}

TEST_F(BridgeTest, ForeignPagesReachNoCommand) {
  app.commands().main("status_get", {}, [](const bridge::Call&) { return 1; });
  // Two come close: the right scheme with another host, and the right host with another scheme.
  // Both parts of the address have to match.
  for (std::string page : {"https://example.com/", "hallmere://other/index.html", "data:text/html,x", "about:blank",
                           "http://app/index.html"}) {
    EXPECT_EQ(call(R"({"id":1,"cmd":"status_get"})", "main", page).value,
              json::Value("Command status_get not allowed by ACL"))
        << page;
    // The built-in facility commands are refused as well, not just those the app adds itself.
    EXPECT_EQ(call(R"({"id":1,"cmd":"plugin:window|show"})", "main", page).value,
              json::Value("Command plugin:window|show not allowed by ACL"))
        << page;
  }
  // The same command answers when the page is the program's own, here from the other window, so
  // the refusals above came from the page alone.
  EXPECT_EQ(call(R"({"id":1,"cmd":"status_get"})", "pip").value, json::Value(1));
}

TEST_F(BridgeTest, TheFacilityGrantAllowsOnlyItsCommandsFromBothWindows) {
  desktop.add("main");
  desktop.add("pip");
  struct Case {
    std::string command;
    std::string window;
    std::optional<std::string> error;  // none: allowed
  };
  // The grant goes by command and by window: "show" is allowed from "main" and "pip" but not from
  // "settings". A facility that doesn't exist gets "not found" rather than the refusal.
  const std::vector<Case> cases = {
      {"plugin:window|show", "main", std::nullopt},
      {"plugin:window|show", "pip", std::nullopt},
      {"plugin:dialog|open", "pip", std::nullopt},
      {"plugin:window|close", "main", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|set_always_on_top", "pip", "Command plugin:window|set_always_on_top not allowed by ACL"},
      {"plugin:dialog|message", "main", "Command plugin:dialog|message not allowed by ACL"},
      {"plugin:dialog|save", "main", "Command plugin:dialog|save not allowed by ACL"},
      {"plugin:dialog|ask", "main", "Command plugin:dialog|ask not allowed by ACL"},
      {"plugin:dialog|confirm", "main", "Command plugin:dialog|confirm not allowed by ACL"},
      {"plugin:opener|open_url", "main", "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:updater|check", "main", "Command plugin:updater|check not allowed by ACL"},
      {"plugin:window|show", "settings", "Command plugin:window|show not allowed by ACL"},
      {"plugin:nothing|here", "main", "Command plugin:nothing|here not found"},
  };
  for (const auto& c : cases) {
    // Asks the rule directly, so a granted command is checked without being carried out.
    auto refused = plugins::refusal(c.command, c.window, true);
    EXPECT_EQ(refused, c.error) << c.command << " from " << c.window;
  }
  // The same refusal through the whole bridge, which shows that the rule is really consulted
  // before a command runs.
  EXPECT_EQ(call(R"({"id":1,"cmd":"plugin:window|close","args":{}})", "pip").value,
            json::Value("Command plugin:window|close not allowed by ACL"));
}

TEST_F(BridgeTest, GrantedFacilityCommandsAct) {
  desktop.add("main");
  desktop.add("pip");
  desktop.picked = "/home/me/notes";

  EXPECT_EQ(json::dump(call(R"({"id":1,"cmd":"plugin:window|get_all_windows"})").value), R"(["main","pip"])");
  // Without a label the command acts on the window that called.
  EXPECT_TRUE(call(R"({"id":1,"cmd":"plugin:window|start_dragging","args":{}})", "pip").ok);
  // With a label it acts on the named window instead: called from "pip", done to "main".
  EXPECT_TRUE(call(R"({"id":1,"cmd":"plugin:window|unminimize","args":{"label":"main"}})", "pip").ok);
  ASSERT_EQ(desktop.ops.size(), 2u);
  EXPECT_EQ(desktop.ops[0], std::make_pair(std::string("pip"), desktop::WindowOp::start_dragging));
  EXPECT_EQ(desktop.ops[1], std::make_pair(std::string("main"), desktop::WindowOp::unminimize));

  // A null theme is a valid value that sets no theme of the window's own; it reaches the desktop
  // as an empty optional.
  EXPECT_TRUE(call(R"({"id":1,"cmd":"plugin:window|set_theme","args":{"value":null}})").ok);
  EXPECT_EQ(desktop.themes.back(), std::make_pair(std::string("main"), std::optional<std::string>{}));
  // The fake picker answers at once with `picked`, and the path comes back as a plain string.
  EXPECT_EQ(call(R"({"id":1,"cmd":"plugin:dialog|open","args":{"title":"Choose a folder"}})").value,
            json::Value("/home/me/notes"));
  EXPECT_TRUE(call(R"({"id":1,"cmd":"plugin:notification|notify","args":{"title":"T","body":"B"}})").ok);
  EXPECT_EQ(desktop.notes.back(), std::make_pair(std::string("T"), std::string("B")));
  // A granted command that has no effect on this platform fails with its own text, different from
  // a refusal and from an unknown name.
  EXPECT_EQ(call(R"({"id":1,"cmd":"plugin:window|title"})").value,
            json::Value("Command plugin:window|title is not available on Linux"));
}

TEST_F(BridgeTest, PagesRelayOnlyThePageToPageEvents) {
  desktop.add("main");
  desktop.add("pip");
  EXPECT_TRUE(call(R"({"id":1,"cmd":"plugin:event|emit_to","args":{"target":"main","event":"session-ended"}})", "pip").ok);
  // A sign-in link has to come from the program, so one page can't pass it to another; the error
  // names the event.
  auto forged = call(R"({"id":1,"cmd":"plugin:event|emit_to","args":{"target":"main","event":"sign-in-link","payload":"x"}})", "pip");
  EXPECT_FALSE(forged.ok);
  EXPECT_EQ(forged.value, json::Value("A page can't send the event sign-in-link."));
  desktop.drain();
  auto main = desktop.events("main");
  // One event and not two: the refused one was never sent.
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0]["event"], "session-ended");
  EXPECT_EQ(main[0]["mine"], true);
  // As with the program's own events, the page that sent it gets a copy too, marked as not meant
  // for it.
  EXPECT_EQ(desktop.events("pip")[0]["mine"], false);
}

}  // namespace
