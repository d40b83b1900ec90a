#include "main/qv-window/accessible.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "main/qv-window/access.hpp"

namespace qv_window::accessible {

namespace {

using common::window_text::ReadError;
using common::window_text::WindowRead;

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

// Every failed question counts as an absent answer; the error itself says nothing to the user.
struct Error {
  GError* error = nullptr;
  ~Error() {
    if (error) g_error_free(error);
  }
  GError** operator&() { return &error; }
  explicit operator bool() const { return error != nullptr; }
};

std::string taken(gchar* text) {
  if (!text) return {};
  std::string out = text;
  g_free(text);
  return out;
}

constexpr std::array textRoles = {ATSPI_ROLE_LABEL,   ATSPI_ROLE_STATIC, ATSPI_ROLE_PARAGRAPH,
                                  ATSPI_ROLE_TEXT,    ATSPI_ROLE_DOCUMENT_TEXT, ATSPI_ROLE_ENTRY,
                                  ATSPI_ROLE_HEADING, ATSPI_ROLE_LINK,   ATSPI_ROLE_TABLE_CELL};
constexpr std::array windowRoles = {ATSPI_ROLE_FRAME, ATSPI_ROLE_WINDOW, ATSPI_ROLE_DIALOG};

bool is_one_of(AtspiRole role, const auto& roles) { return std::find(roles.begin(), roles.end(), role) != roles.end(); }

AtspiRole role_of(AtspiAccessible* element) {
  Error error;
  const AtspiRole role = atspi_accessible_get_role(element, &error);
  return error ? ATSPI_ROLE_INVALID : role;
}

// Password fields are never read, nor anything inside them.
bool secure(AtspiRole role) { return role == ATSPI_ROLE_PASSWORD_TEXT; }

bool has_state(AtspiAccessible* element, AtspiStateType state) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(element));
  return states && atspi_state_set_contains(states.get(), state);
}

std::string name_of(AtspiAccessible* element) {
  Error error;
  return taken(atspi_accessible_get_name(element, &error));
}

std::vector<Ref<AtspiAccessible>> children_of(AtspiAccessible* element) {
  Error error;
  const gint count = atspi_accessible_get_child_count(element, &error);
  std::vector<Ref<AtspiAccessible>> children;
  if (error || count <= 0) return children;
  children.reserve(static_cast<std::size_t>(count));
  for (gint i = 0; i < count; ++i) {
    Error child_error;
    Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(element, i, &child_error));
    if (child) children.push_back(std::move(child));
  }
  return children;
}

// The text of an element's text interface between two offsets, fetched a piece at a time.
Pieces text_between(AtspiText* text, gint start, gint end) {
  return Pieces{std::max(end - start, 0), [text, start](std::int64_t from, std::int64_t to) -> std::optional<std::string> {
                  Error error;
                  gchar* piece = atspi_text_get_text(text, start + static_cast<gint>(from), start + static_cast<gint>(to), &error);
                  if (error || !piece) {
                    g_free(piece);
                    return std::nullopt;
                  }
                  return taken(piece);
                }};
}

Ref<AtspiAccessible> application_of(pid_t pid) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop || pid <= 0) return nullptr;
  for (auto& application : children_of(desktop.get())) {
    Error error;
    const guint owner = atspi_accessible_get_process_id(application.get(), &error);
    if (!error && owner == static_cast<guint>(pid)) return std::move(application);
  }
  return nullptr;
}

bool connected() { return atspi_init() >= 0; }

bool same_place(AtspiAccessible* window, const x11::TopLevel& top) {
  Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window));
  if (!component) return false;
  Error error;
  AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
  if (error || !rect) return false;
  const x11::Rect place{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return place.width > 0 && (place == top.inside || place == top.outside);
}

// The application's window in front: the one in the active state; once another program has the
// focus, the one that matches this process's highest window on the screen; else its only
// window on show.
Ref<AtspiAccessible> front_window(AtspiAccessible* application, pid_t pid, x11::Display* display) {
  std::vector<Ref<AtspiAccessible>> windows;
  for (auto& child : children_of(application))
    if (is_one_of(role_of(child.get()), windowRoles)) windows.push_back(std::move(child));
  for (auto& window : windows)
    if (has_state(window.get(), ATSPI_STATE_ACTIVE)) return std::move(window);
  if (auto top = display ? display->topmost_of(pid) : std::nullopt) {
    for (auto& window : windows)
      if (!top->title.empty() && name_of(window.get()) == top->title) return std::move(window);
    for (auto& window : windows)
      if (same_place(window.get(), *top)) return std::move(window);
  }
  Ref<AtspiAccessible> showing;
  for (auto& window : windows) {
    if (!has_state(window.get(), ATSPI_STATE_SHOWING)) continue;
    if (showing) return nullptr;
    showing = std::move(window);
  }
  return showing;
}

// One element met on the way down, with what the read needs to know of it.
struct Element {
  Ref<AtspiAccessible> self;
  AtspiRole role = ATSPI_ROLE_INVALID;
  bool focused = false;
};

// The window's elements breadth first, level by level, within the limits of elements, depth and
// time, never below a password field. `complete` is false when elements were left waiting.
struct Survey {
  std::vector<Element> elements;
  bool complete = true;
};

Survey survey(Ref<AtspiAccessible> window, const Walk& walk) {
  Survey found;
  std::vector<Ref<AtspiAccessible>> level;
  level.push_back(std::move(window));
  for (std::int64_t depth = 0; !level.empty(); ++depth) {
    if (depth > walk.caps.depth) {
      found.complete = false;
      break;
    }
    std::vector<Ref<AtspiAccessible>> next;
    for (auto& element : level) {
      if (static_cast<std::int64_t>(found.elements.size()) >= walk.caps.nodes || walk.past_deadline()) {
        found.complete = false;
        return found;
      }
      const AtspiRole role = role_of(element.get());
      const bool focused = has_state(element.get(), ATSPI_STATE_FOCUSED);
      if (!secure(role))
        for (auto& child : children_of(element.get())) next.push_back(std::move(child));
      found.elements.push_back({std::move(element), role, focused});
    }
    level = std::move(next);
  }
  return found;
}

// The address of the web document the window shows, if it says.
std::string document_address(const Survey& found) {
  for (const auto& element : found.elements) {
    if (element.role != ATSPI_ROLE_DOCUMENT_WEB || !has_state(element.self.get(), ATSPI_STATE_SHOWING)) continue;
    Ref<AtspiDocument> document(atspi_accessible_get_document_iface(element.self.get()));
    if (!document) continue;
    for (const char* key : {"DocURL", "URI"}) {
      Error error;
      std::string address = taken(atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(key), &error));
      if (!address.empty()) return address;
    }
  }
  return {};
}

// Keeps an element's first selection; false when it has none that holds text.
bool keep_selection(Walk& walk, AtspiAccessible* element) {
  Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
  if (!text) return false;
  Error count_error;
  if (atspi_text_get_n_selections(text.get(), &count_error) <= 0 || count_error) return false;
  Error error;
  AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error);
  if (error || !range) return false;
  const gint start = range->start_offset, end = range->end_offset;
  g_free(range);
  if (end <= start) return false;
  return walk.keep(text_between(text.get(), start, end));
}

// The user's selection: in the focused element, unless that is a password field; when nothing
// has the focus (another program has it), the first selection met outside password fields.
bool keep_selection(Walk& walk, const Survey& found) {
  auto focused = std::find_if(found.elements.begin(), found.elements.end(), [](const Element& e) { return e.focused; });
  if (focused != found.elements.end()) return !secure(focused->role) && keep_selection(walk, focused->self.get());
  for (const auto& element : found.elements) {
    if (walk.past_deadline()) return false;
    if (!secure(element.role) && keep_selection(walk, element.self.get())) return true;
  }
  return false;
}

// Keeps the text of each text element in the order met, within the walk's limits.
void run(Walk& walk, const Survey& found) {
  for (const auto& element : found.elements) {
    if (walk.length >= walk.caps.chars || walk.visited >= walk.caps.nodes || walk.past_deadline()) {
      walk.truncated = true;
      return;
    }
    ++walk.visited;
    if (secure(element.role) || !is_one_of(element.role, textRoles)) continue;
    if (Ref<AtspiText> text(atspi_accessible_get_text_iface(element.self.get())); text) {
      Error error;
      const gint count = atspi_text_get_character_count(text.get(), &error);
      if (!error) walk.keep(text_between(text.get(), 0, count));
    } else {
      walk.keep(name_of(element.self.get()));
    }
  }
  if (!found.complete) walk.truncated = true;
}

}  // namespace

std::optional<std::string> application_name(pid_t pid, int timeout_ms) {
  if (!access::bus_running() || !connected()) return std::nullopt;
  atspi_set_timeout(timeout_ms, timeout_ms);
  auto application = application_of(pid);
  if (!application) return std::nullopt;
  return name_of(application.get());
}

std::expected<WindowRead, ReadError> read(pid_t pid, const Caps& caps, x11::Display* display) {
  Walk walk(caps);
  if (!access::trusted()) return std::unexpected(ReadError::no_access);
  if (!connected()) return std::unexpected(ReadError::no_access);
  // A program that does not answer within the read's budget counts as giving no answer.
  if (caps.deadlineMs > 0 && caps.deadlineMs <= G_MAXINT) atspi_set_timeout(static_cast<gint>(caps.deadlineMs), static_cast<gint>(caps.deadlineMs));
  auto application = application_of(pid);
  if (!application) return std::unexpected(ReadError::no_window);
  auto window = front_window(application.get(), pid, display);
  if (!window || secure(role_of(window.get()))) return std::unexpected(ReadError::no_window);

  WindowRead answer;
  answer.title = name_of(window.get());
  const Survey found = survey(std::move(window), walk);
  answer.url = document_address(found);
  answer.selection = keep_selection(walk, found);
  if (!answer.selection) run(walk, found);
  answer.text = walk.text();
  answer.truncated = walk.truncated;
  return answer;
}

}  // namespace qv_window::accessible
