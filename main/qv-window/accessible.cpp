#include "main/qv-window/accessible.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <memory>
#include <vector>

#include "common/freed.hpp"
#include "main/qv-window/access.hpp"

namespace qv_window::accessible {

namespace {

using common::window_text::ReadError;
using common::window_text::WindowRead;

// The accessibility interface's own protocol (the AT-SPI D-Bus interfaces) is spoken directly,
// not through libatspi: its calls wait for one answer at a time, and a window of 4000 elements
// then takes seconds. Here the questions about a chunk of a level of the window go out together
// and their answers come back while the other program works through them.
constexpr int kInFlight = 256;    // questions waiting for an answer at once (the accessibility bus allows 50000)
constexpr std::size_t kChunk = 256;  // elements asked about together

constexpr const char* kAccessibleInterface = ATSPI_DBUS_INTERFACE_ACCESSIBLE;
constexpr const char* kTextInterface = ATSPI_DBUS_INTERFACE_TEXT;
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

constexpr std::array kTextRoles = {ATSPI_ROLE_LABEL,   ATSPI_ROLE_STATIC, ATSPI_ROLE_PARAGRAPH,
                                   ATSPI_ROLE_TEXT,    ATSPI_ROLE_DOCUMENT_TEXT, ATSPI_ROLE_ENTRY,
                                   ATSPI_ROLE_HEADING, ATSPI_ROLE_LINK,   ATSPI_ROLE_TABLE_CELL};
constexpr std::array kWindowRoles = {ATSPI_ROLE_FRAME, ATSPI_ROLE_WINDOW, ATSPI_ROLE_DIALOG};

bool is_one_of(AtspiRole role, const auto& roles) { return std::find(roles.begin(), roles.end(), role) != roles.end(); }

// Password fields are never read, nor anything inside them.
bool secure(AtspiRole role) { return role == ATSPI_ROLE_PASSWORD_TEXT; }

using Reply = common::Freed<GVariant, g_variant_unref>;

// An element: the bus name of its program and its object path.
struct Ref {
  std::string bus, path;
};

struct Call {
  Ref target;
  const char* interface;
  const char* method;
  GVariant* args;  // floating; sent with the call
  const char* reply;
};

Call role_call(const Ref& e) { return {e, kAccessibleInterface, "GetRole", nullptr, "(u)"}; }
Call children_call(const Ref& e) { return {e, kAccessibleInterface, "GetChildren", nullptr, "(a(so))"}; }
Call state_call(const Ref& e) { return {e, kAccessibleInterface, "GetState", nullptr, "(au)"}; }
Call name_call(const Ref& e) {
  return {e, kPropertiesInterface, "Get", g_variant_new("(ss)", kAccessibleInterface, "Name"), "(v)"};
}
Call count_call(const Ref& e) {
  return {e, kPropertiesInterface, "Get", g_variant_new("(ss)", kTextInterface, "CharacterCount"), "(v)"};
}
Call text_call(const Ref& e, std::int64_t start, std::int64_t end) {
  return {e, kTextInterface, "GetText", g_variant_new("(ii)", static_cast<gint32>(start), static_cast<gint32>(end)), "(s)"};
}
Call selection_call(const Ref& e) { return {e, kTextInterface, "GetSelection", g_variant_new("(i)", 0), "(ii)"}; }
Call interfaces_call(const Ref& e) { return {e, kAccessibleInterface, "GetInterfaces", nullptr, "(as)"}; }

class Bus {
 public:
  // Questions get no longer than `timeout_ms` each, and none past the deadline once one is set.
  static std::unique_ptr<Bus> open(int timeout_ms) {
    auto address = access::bus_address();
    if (!address) return nullptr;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    if (!connection) return nullptr;
    return std::unique_ptr<Bus>(new Bus(connection, timeout_ms));
  }
  ~Bus() { g_object_unref(connection_); }

  void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }

  // Asks every question, a few at a time, and waits for each answer or its time limit. An
  // answer is null when the question failed: that counts as an absent attribute.
  std::vector<Reply> ask(std::vector<Call> calls) {
    std::vector<Reply> replies(calls.size());
    if (deadline_ && Clock::now() > *deadline_) {
      for (auto& c : calls)
        if (c.args) g_variant_unref(g_variant_ref_sink(c.args));
      return replies;
    }
    struct Waiting {
      std::vector<Reply>* replies;
      std::size_t index;
      int* pending;
    };
    int pending = 0;
    std::size_t next = 0;
    auto send = [&](std::size_t i) {
      const Call& c = calls[i];
      ++pending;
      g_dbus_connection_call(
          connection_, c.target.bus.c_str(), c.target.path.c_str(), c.interface, c.method, c.args,
          G_VARIANT_TYPE(c.reply), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout(), nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
            GError* error = nullptr;
            GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (error) g_error_free(error);
            (*waiting->replies)[waiting->index].reset(value);
            --*waiting->pending;
          },
          new Waiting{&replies, i, &pending});
    };
    while (next < calls.size() || pending > 0) {
      while (next < calls.size() && pending < kInFlight) send(next++);
      g_main_context_iteration(nullptr, TRUE);
    }
    return replies;
  }

  Reply ask(Call call) {
    std::vector<Call> one;
    one.push_back(call);
    return std::move(ask(std::move(one))[0]);
  }

 private:
  Bus(GDBusConnection* connection, int timeout_ms) : connection_(connection), timeout_ms_(timeout_ms) {}

  int timeout() const {
    if (!deadline_) return timeout_ms_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 1, timeout_ms_ < 0 ? INT_MAX : timeout_ms_));
  }

  GDBusConnection* connection_;
  int timeout_ms_;
  std::optional<Clock::time_point> deadline_;
};

AtspiRole role_in(const Reply& reply) {
  if (!reply) return ATSPI_ROLE_INVALID;
  guint32 role = 0;
  g_variant_get(reply.get(), "(u)", &role);
  return static_cast<AtspiRole>(role);
}

std::vector<Ref> refs_in(GVariant* list) {
  std::vector<Ref> refs;
  GVariantIter it;
  g_variant_iter_init(&it, list);
  const gchar *bus = nullptr, *path = nullptr;
  while (g_variant_iter_next(&it, "(&s&o)", &bus, &path))
    if (std::string_view(path) != ATSPI_DBUS_PATH_NULL) refs.push_back({bus, path});
  return refs;
}

std::vector<Ref> children_in(const Reply& reply) {
  if (!reply) return {};
  Reply list(g_variant_get_child_value(reply.get(), 0));
  return refs_in(list.get());
}

bool has_state(const Reply& reply, AtspiStateType state) {
  if (!reply) return false;
  Reply words(g_variant_get_child_value(reply.get(), 0));
  gsize count = 0;
  const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
  const auto word = static_cast<gsize>(state) / 32;
  return word < count && (bits[word] >> (static_cast<unsigned>(state) % 32)) & 1u;
}

// Whether an element has one of the interfaces. Asking an element for an interface it lacks
// makes some toolkits complain on their own standard error, so it is asked first.
bool has_interface(const Reply& reply, std::string_view interface) {
  if (!reply) return false;
  GVariantIter* it = nullptr;
  g_variant_get(reply.get(), "(as)", &it);
  const gchar* name = nullptr;
  bool found = false;
  while (!found && g_variant_iter_next(it, "&s", &name)) found = interface == name;
  g_variant_iter_free(it);
  return found;
}

// A property's value, or a method's first answer, as text or a number.
std::string text_in(const Reply& reply) {
  if (!reply) return {};
  Reply value(g_variant_get_child_value(reply.get(), 0));
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) value.reset(g_variant_get_variant(value.get()));
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return {};
  return g_variant_get_string(value.get(), nullptr);
}

std::optional<std::int64_t> number_in(const Reply& reply) {
  if (!reply) return std::nullopt;
  Reply value(g_variant_get_child_value(reply.get(), 0));
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) value.reset(g_variant_get_variant(value.get()));
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) return std::nullopt;
  return g_variant_get_int32(value.get());
}

// The element's text between two offsets, a piece at a time; the first piece may already have
// been asked for together with others.
Pieces text_between(Bus& bus, const Ref& element, std::int64_t start, std::int64_t end, std::optional<std::string> first = {},
                    std::int64_t first_end = 0) {
  return Pieces{std::max<std::int64_t>(end - start, 0),
                [&bus, element, start, first = std::move(first), first_end](std::int64_t from, std::int64_t to) mutable
                -> std::optional<std::string> {
                  if (first && from == 0 && to == first_end) return std::exchange(first, std::nullopt);
                  auto reply = bus.ask(text_call(element, start + from, start + to));
                  if (!reply) return std::nullopt;
                  return text_in(reply);
                }};
}

std::optional<Ref> application_of(Bus& bus, pid_t pid) {
  if (pid <= 0) return std::nullopt;
  auto applications = children_in(bus.ask(children_call({ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT})));
  std::vector<Call> owners;
  for (const auto& application : applications)
    owners.push_back({{"org.freedesktop.DBus", "/org/freedesktop/DBus"},
                      "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID",
                      g_variant_new("(s)", application.bus.c_str()),
                      "(u)"});
  auto replies = bus.ask(std::move(owners));
  for (std::size_t i = 0; i < applications.size(); ++i) {
    if (!replies[i]) continue;
    guint32 owner = 0;
    g_variant_get(replies[i].get(), "(u)", &owner);
    if (owner == static_cast<guint32>(pid)) return applications[i];
  }
  return std::nullopt;
}

bool same_place(Bus& bus, const Ref& window, const x11::TopLevel& top) {
  if (!has_interface(bus.ask(interfaces_call(window)), ATSPI_DBUS_INTERFACE_COMPONENT)) return false;
  auto reply = bus.ask({window, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents", g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN),
                        "((iiii))"});
  if (!reply) return false;
  x11::Rect place;
  g_variant_get(reply.get(), "((iiii))", &place.x, &place.y, &place.width, &place.height);
  return place.width > 0 && (place == top.inside || place == top.outside);
}

// The application's window in front: the one in the active state; once another program has the
// focus, the one that matches this process's highest window on the screen; else its only
// window on show.
struct FrontWindow {
  Ref self;
  bool active = false;  // it has the keyboard focus, so one of its elements may have it too
};

std::optional<FrontWindow> front_window(Bus& bus, const Ref& application, pid_t pid, x11::Display* display) {
  auto children = children_in(bus.ask(children_call(application)));
  std::vector<Call> calls;
  for (const auto& child : children) {
    calls.push_back(role_call(child));
    calls.push_back(state_call(child));
    calls.push_back(name_call(child));
  }
  auto replies = bus.ask(std::move(calls));
  struct Window {
    Ref self;
    bool active, showing;
    std::string name;
  };
  std::vector<Window> windows;
  for (std::size_t i = 0; i < children.size(); ++i)
    if (is_one_of(role_in(replies[3 * i]), kWindowRoles))
      windows.push_back({children[i], has_state(replies[3 * i + 1], ATSPI_STATE_ACTIVE),
                         has_state(replies[3 * i + 1], ATSPI_STATE_SHOWING), text_in(replies[3 * i + 2])});
  for (const auto& window : windows)
    if (window.active) return FrontWindow{window.self, true};
  if (auto top = display ? display->topmost_of(pid) : std::nullopt) {
    for (const auto& window : windows)
      if (!top->title.empty() && window.name == top->title) return FrontWindow{window.self};
    for (const auto& window : windows)
      if (same_place(bus, window.self, *top)) return FrontWindow{window.self};
  }
  std::optional<FrontWindow> showing;
  for (const auto& window : windows) {
    if (!window.showing) continue;
    if (showing) return std::nullopt;
    showing = FrontWindow{window.self};
  }
  return showing;
}

// The first elements under the window, in the window's own order, in all these states and of
// one of these roles (any role when none are given); the program answers from its own tree.
std::vector<Ref> matches(Bus& bus, const Ref& window, std::initializer_list<AtspiStateType> states,
                         std::initializer_list<AtspiRole> roles, int count) {
  auto bits = [](const auto& items, std::size_t words) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
    std::vector<guint32> set(words, 0);
    for (auto item : items) set[static_cast<std::size_t>(item) / 32] |= 1u << (static_cast<unsigned>(item) % 32);
    for (auto word : set) g_variant_builder_add(&builder, "i", static_cast<gint32>(word));
    return g_variant_builder_end(&builder);
  };
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  GVariantBuilder interfaces;
  g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
  GVariant* rule = g_variant_new("(@aii@a{ss}i@aii@asib)", bits(states, 2), ATSPI_Collection_MATCH_ALL,
                                 g_variant_builder_end(&attributes), ATSPI_Collection_MATCH_ALL, bits(roles, 4),
                                 roles.size() ? ATSPI_Collection_MATCH_ANY : ATSPI_Collection_MATCH_ALL,
                                 g_variant_builder_end(&interfaces), ATSPI_Collection_MATCH_ALL, FALSE);
  auto reply = bus.ask({window, ATSPI_DBUS_INTERFACE_COLLECTION, "GetMatches",
                        g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, ATSPI_Collection_SORT_ORDER_CANONICAL, count, TRUE),
                        "(a(so))"});
  return children_in(reply);
}

// The element that has the keyboard focus. GTK also marks a label's first link as focused
// though it cannot take the focus, so an element that can take it comes first.
std::optional<Ref> focused_element(Bus& bus, const Ref& window) {
  auto found = matches(bus, window, {ATSPI_STATE_FOCUSED}, {}, 8);
  if (found.empty()) return std::nullopt;
  std::vector<Call> calls;
  for (const auto& element : found) calls.push_back(state_call(element));
  auto states = bus.ask(std::move(calls));
  for (std::size_t i = 0; i < found.size(); ++i)
    if (has_state(states[i], ATSPI_STATE_FOCUSABLE)) return found[i];
  return found.front();
}

// The address a web document says it shows, if it is on show.
std::string address_of(Bus& bus, const Ref& document) {
  auto replies = bus.ask(std::vector<Call>{state_call(document), interfaces_call(document)});
  if (!has_state(replies[0], ATSPI_STATE_SHOWING) || !has_interface(replies[1], ATSPI_DBUS_INTERFACE_DOCUMENT)) return {};
  for (const char* key : {"DocURL", "URI"}) {
    auto address = text_in(bus.ask({document, ATSPI_DBUS_INTERFACE_DOCUMENT, "GetAttributeValue", g_variant_new("(s)", key), "(s)"}));
    if (!address.empty()) return address;
  }
  return {};
}

// The address of the web document the window shows, searched for by the program itself.
std::string document_address(Bus& bus, const Ref& window) {
  auto documents = matches(bus, window, {ATSPI_STATE_SHOWING}, {ATSPI_ROLE_DOCUMENT_WEB}, 1);
  return documents.empty() ? std::string() : address_of(bus, documents.front());
}

// Keeps the text of an element's first selection; false when it holds no text.
bool keep_selection(Walk& walk, Bus& bus, const Ref& element, const Reply& range) {
  if (!range) return false;
  gint32 start = 0, end = 0;
  g_variant_get(range.get(), "(ii)", &start, &end);
  return end > start && walk.keep(text_between(bus, element, start, end));
}

// One element of a level, with what was asked of it.
struct Element {
  Ref self;
  AtspiRole role = ATSPI_ROLE_INVALID;
};

// Walks the window breadth first, level by level, keeping the text of each text element within
// the walk's limits, and notes the address of the first web document on show met on the way.
// When `find_selection`, the first element met with a selection that holds text gives the
// answer instead, and true is returned.
bool run(Walk& walk, Bus& bus, const Ref& window, bool find_selection, std::string& url) {
  std::vector<Ref> level{window};
  for (std::int64_t depth = 0; !level.empty(); ++depth) {
    if (depth > walk.caps.depth) {
      walk.truncated = true;
      return false;
    }
    // The level goes a chunk at a time, so that a window too large for the time still gives the
    // text met before the deadline.
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(walk.caps.nodes - walk.visited, 0));
    std::vector<Ref> next;
    for (std::size_t from = 0; from < level.size(); from += kChunk) {
      const std::size_t to = std::min(from + kChunk, level.size());
      if (walk.past_deadline()) {  // nothing more may be examined: ask nothing
        walk.truncated = true;
        return false;
      }
      // What each element is and holds (no more of them than may be examined).
      std::vector<Call> calls;
      for (std::size_t i = from; i < std::min(to, room); ++i) {
        calls.push_back(role_call(level[i]));
        calls.push_back(children_call(level[i]));
      }
      auto replies = bus.ask(std::move(calls));
      std::vector<Element> elements;
      for (std::size_t r = 0; 2 * r < replies.size(); ++r) {
        elements.push_back({level[from + r], role_in(replies[2 * r])});
        if (!secure(elements.back().role))
          for (auto& child : children_in(replies[2 * r + 1])) next.push_back(std::move(child));
        if (elements.back().role == ATSPI_ROLE_DOCUMENT_WEB && url.empty() && !walk.past_deadline())
          url = address_of(bus, elements.back().self);
      }
      // The texts of this chunk's text elements: their length and first piece, and their
      // selection when one is looked for.
      std::vector<std::size_t> texts;  // indexes into `elements`
      for (std::size_t i = 0; i < elements.size(); ++i)
        if (is_one_of(elements[i].role, kTextRoles)) texts.push_back(i);
      std::vector<Call> asked;
      for (auto i : texts) asked.push_back(interfaces_call(elements[i].self));
      auto kinds = bus.ask(std::move(asked));
      std::vector<bool> has_text(texts.size());
      asked.clear();
      for (std::size_t t = 0; t < texts.size(); ++t) {
        has_text[t] = has_interface(kinds[t], kTextInterface);
        const auto& element = elements[texts[t]].self;
        asked.push_back(has_text[t] ? count_call(element) : name_call(element));
        if (find_selection) asked.push_back(has_text[t] ? selection_call(element) : name_call(element));
      }
      const std::size_t per = find_selection ? 2 : 1;
      auto answers = bus.ask(std::move(asked));
      std::vector<Call> firsts;
      std::vector<std::int64_t> counts(texts.size(), -1);
      for (std::size_t t = 0; t < texts.size(); ++t) {
        if (!has_text[t]) continue;
        counts[t] = number_in(answers[per * t]).value_or(-1);
        if (counts[t] > 0) firsts.push_back(text_call(elements[texts[t]].self, 0, std::min(counts[t], kPieceChars)));
      }
      auto pieces = bus.ask(std::move(firsts));

      std::size_t t = 0, piece = 0;
      for (std::size_t i = 0; i < to - from; ++i) {
        if (walk.length >= walk.caps.chars || walk.visited >= walk.caps.nodes || walk.past_deadline()) {
          walk.truncated = true;
          return false;
        }
        ++walk.visited;
        if (t >= texts.size() || texts[t] != i) continue;
        const auto& element = elements[i];
        if (counts[t] >= 0) {
          std::optional<std::string> first;
          if (counts[t] > 0 && pieces[piece]) first = text_in(pieces[piece]);
          if (counts[t] > 0) ++piece;
          walk.keep(text_between(bus, element.self, 0, counts[t], std::move(first), std::min(counts[t], kPieceChars)));
        } else if (!has_text[t]) {
          walk.keep(text_in(answers[per * t]));  // no text interface: its name
        }
        ++t;
      }
      if (find_selection) {
        for (std::size_t s = 0; s < texts.size(); ++s) {
          if (!has_text[s]) continue;
          Walk chosen(walk.caps);
          chosen.deadline = walk.deadline;
          if (keep_selection(chosen, bus, elements[texts[s]].self, answers[per * s + 1])) {
            walk = std::move(chosen);
            return true;
          }
        }
      }
    }
    level = std::move(next);
  }
  return false;
}

int timeout_for(const Caps& caps) {
  // A program that does not answer within the read's budget counts as giving no answer; with no
  // budget, the bus's own limit applies.
  return caps.deadline_ms > 0 ? static_cast<int>(std::min<std::int64_t>(caps.deadline_ms, INT_MAX)) : -1;
}

}  // namespace

std::optional<std::string> application_name(pid_t pid, int timeout_ms) {
  auto bus = Bus::open(timeout_ms);
  if (!bus) return std::nullopt;
  auto application = application_of(*bus, pid);
  if (!application) return std::nullopt;
  return text_in(bus->ask(name_call(*application)));
}

std::expected<WindowRead, ReadError> read(pid_t pid, const Caps& caps, x11::Display* display) {
  Walk walk(caps);
  if (!access::trusted()) return std::unexpected(ReadError::no_access);
  auto bus = Bus::open(timeout_for(caps));
  if (!bus) return std::unexpected(ReadError::no_access);
  if (caps.deadline_ms > 0) bus->set_deadline(walk.deadline);
  auto application = application_of(*bus, pid);
  if (!application) return std::unexpected(ReadError::no_window);
  auto front = front_window(*bus, *application, pid, display);
  if (!front || secure(role_in(bus->ask(role_call(front->self))))) return std::unexpected(ReadError::no_window);
  const Ref& window = front->self;

  WindowRead answer;
  answer.title = text_in(bus->ask(name_call(window)));
  // The selection of the focused element, unless that is a password field. Once another
  // program has the focus nothing here is focused (so nothing is searched for), and the first
  // selection met on the walk counts.
  auto focused = front->active ? focused_element(*bus, window) : std::nullopt;
  if (focused) {
    if (!secure(role_in(bus->ask(role_call(*focused)))) &&
        has_interface(bus->ask(interfaces_call(*focused)), kTextInterface))
      answer.selection = keep_selection(walk, *bus, *focused, bus->ask(selection_call(*focused)));
    if (!answer.selection) run(walk, *bus, window, false, answer.url);
  } else {
    answer.selection = run(walk, *bus, window, true, answer.url);
  }
  // A selection read without a walk still says which page it came from.
  if (answer.selection && answer.url.empty()) answer.url = document_address(*bus, window);
  answer.text = walk.text();
  answer.truncated = walk.truncated;
  return answer;
}

}  // namespace qv_window::accessible
