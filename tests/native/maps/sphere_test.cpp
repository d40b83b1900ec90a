// The map in the real program: the page, built for the loopback service, in the program's own
// WebKitGTK window, signed in to a made-up cortel, opens "#/map". The sphere's points are drawn by
// WebGL only (through Mesa's software rasteriser under the virtual display), in the colours of
// the areas they belong to: a snapshot of the window with everything but the WebGL canvas made
// invisible must show each area's colour, and the page must not show the sentence it gives where
// no map can be drawn. "By area" and "Over time" draw every area's nodes, in its colour, before
// any key or pointer moves. The snapshots as a person sees them are kept in tests/artifacts/native.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 120;
const std::vector<std::string> kAreas = {"--a-product", "--a-company", "--a-clients", "--a-growth"};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The hue in degrees, and how far the colour is from grey (0 to 255).
std::pair<double, int> hue_and_chroma(Rgb c) {
  int high = std::max({c.r, c.g, c.b});
  int low = std::min({c.r, c.g, c.b});
  int chroma = high - low;
  if (chroma == 0) return {0, 0};
  double h = high == c.r   ? std::fmod((c.g - c.b) / double(chroma) + 6, 6)
             : high == c.g ? (c.b - c.r) / double(chroma) + 2
                           : (c.r - c.g) / double(chroma) + 4;
  return {h * 60, chroma};
}

double hue_apart(double a, double b) {
  double d = std::fabs(a - b);
  return std::min(d, 360 - d);
}

// What a snapshot shows of a colour: how many pixels are clearly of its hue (blending over the
// page's grey background keeps the hue while it washes the colour out), and the nearest pixel.
struct Seen {
  int pixels = 0;        // of the colour's hue
  double nearest = 1e9;  // how far in RGB the pixel nearest the colour itself is
};

std::vector<Seen> seen_in(cairo_surface_t* shot, const std::vector<Rgb>& colours) {
  std::vector<Seen> counts(colours.size());
  cairo_surface_flush(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  int width = cairo_image_surface_get_width(shot);
  int height = cairo_image_surface_get_height(shot);
  int stride = cairo_image_surface_get_stride(shot);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data + y * stride + x * 4, 4);
      Rgb c{int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
      for (std::size_t i = 0; i < colours.size(); ++i)
        counts[i].nearest = std::min(counts[i].nearest, std::hypot(c.r - colours[i].r, c.g - colours[i].g, c.b - colours[i].b));
      auto [hue, chroma] = hue_and_chroma(c);
      if (chroma < 40) continue;
      for (std::size_t i = 0; i < colours.size(); ++i)
        if (hue_apart(hue, hue_and_chroma(colours[i]).first) < 12) ++counts[i].pixels;
    }
  return counts;
}

struct Scenario {
  std::string token;
  std::string hash = "#/map";
  // The canvases WebGL draws on: the sphere's one, or sigma's nodes and edges in the flat views.
  std::string gl = ".map-stage canvas.map-gl";
  PageScripts page;
  int stage = 0;
  bool shooting = false;
  int polls_drawn = 0;
  std::string report;  // what the page said once the map was up
  cairo_surface_t* seen = nullptr;     // the window as a person sees it
  cairo_surface_t* webgl = nullptr;    // only what WebGL drew

  void snapshot(cairo_surface_t** into, int next) {
    shooting = true;
    struct Taken {
      Scenario* scenario;
      cairo_surface_t** into;
      int next;
    };
    webkit_web_view_get_snapshot(
        page.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Taken> taken(static_cast<Taken*>(data));
          GError* error = nullptr;
          *taken->into = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error) {
            ADD_FAILURE() << "no snapshot: " << error->message;
            g_error_free(error);
          }
          taken->scenario->shooting = false;
          taken->scenario->stage = taken->next;
        },
        new Taken{this, into, next});
  }

  void step() {
    if (shooting) return;
    switch (stage) {
      case 0:
        page.run("localStorage.setItem('qv.desktop.session', '" + token + "'); location.hash = '" + hash + "'; location.reload(); 'signed'",
                 [this](const std::string& answer) { stage = answer == "signed" ? 1 : 0; });
        return;
      case 1: {
        // Once the sphere's canvas is in the stage (or the page gave up on it): the areas' colours
        // as the page's style gives them.
        std::string colours;
        for (const auto& name : kAreas) colours += "'" + name + "',";
        page.run(R"((() => {
          if (document.body.innerText.includes('The map can’t be drawn here')) return 'fallback';
          const gl = document.querySelector(')" + gl + R"(');
          if (!gl || gl.width < 100) return 'waiting';
          const colour = (name) => {
            const d = document.body.appendChild(document.createElement('div'));
            d.style.color = `var(${name})`;
            const c = getComputedStyle(d).color;
            d.remove();
            return c;
          };
          return ['drawn', ...[)" + colours + R"(].map(colour)].join('|');
        })())",
                 [this](const std::string& answer) {
                   if (answer == "waiting") return;
                   report = answer;
                   stage = answer.starts_with("drawn|") ? 2 : 9;
                   if (stage == 9) shell::quit();
                 });
        return;
      }
      case 2:
        // Let the sphere turn a few frames with its labels placed, then take the window.
        if (++polls_drawn >= 6) snapshot(&seen, 3);
        return;
      case 3:
        // Everything but the WebGL canvas made invisible, the overlay with its markers too.
        page.run(R"((() => {
          const style = document.head.appendChild(document.createElement('style'));
          style.textContent = 'body, body * { visibility: hidden !important } )" + gl + R"( { visibility: visible !important }';
          return 'hidden';
        })())",
                 [this](const std::string&) { stage = 4; });
        return;
      case 4:
        stage = 5;  // one more poll, so the page is drawn without the rest
        return;
      case 5:
        snapshot(&webgl, 6);
        return;
      case 6:
        shell::quit();
        return;
    }
  }
};

std::vector<Rgb> colours_in(const std::string& report) {
  std::vector<Rgb> colours;
  std::stringstream parts(report);
  std::string part;
  while (std::getline(parts, part, '|')) {
    Rgb c;
    if (std::sscanf(part.c_str(), "rgb(%d, %d, %d)", &c.r, &c.g, &c.b) == 3) colours.push_back(c);
  }
  return colours;
}

// The loopback service holding a made-up cortel of 200 memories, the page built for it and Maya's
// token: made once for every test here, since on a loaded machine each set-up took longer than
// the map it serves.
struct Cortel {
  testing_support::Scratch scratch;
  LoopbackService service;
  std::string token;
};

class MapInTheProgram : public ::testing::Test {
 protected:
  static inline Cortel* cortel = nullptr;

  static void SetUpTestSuite() {
    cortel = new Cortel;
    ASSERT_NO_FATAL_FAILURE(cortel->service.start());
    ASSERT_NO_FATAL_FAILURE(build_page(cortel->service, cortel->scratch / "page", cortel->scratch.path()));
    auto made = testing_support::run("cd " + testing_support::quoted((source_dir() / "page").string()) +
                                     " && node_modules/.bin/tsx tests/browser/fixtures/map-cortel.ts " + cortel->service.api + " 200 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    auto session = cortel->service.steer("sessions", R"({"email": "maya@example.com"})");
    auto from = session.find("\"token\":\"");
    ASSERT_NE(from, std::string::npos) << session;
    from += 9;
    cortel->token = session.substr(from, session.find('"', from) - from);
  }

  static void TearDownTestSuite() {
    delete cortel;
    cortel = nullptr;
  }

  void SetUp() override { ASSERT_FALSE(cortel->token.empty()) << "the cortel was not set up"; }
};

// The map opened at `hash` in the program, signed in to the cortel, left alone until drawn; its
// snapshots are kept as map-<name>.png and map-<name>-webgl-only.png.
struct Drawn {
  std::string report;
  std::vector<Seen> seen;  // per area, in the snapshot of what WebGL alone drew
};

void open_map(const Cortel& cortel, const std::string& hash, const std::string& gl, const std::string& name, Drawn& drawn) {
  Scenario scenario;
  scenario.token = cortel.token;
  scenario.hash = hash;
  scenario.gl = gl;
  EXPECT_EQ(run_program(cortel.scratch / "page", scenario.page, [&scenario] { scenario.step(); }, "the map did not come up in time", kLimitSeconds),
            0);

  drawn.report = scenario.report;
  ASSERT_TRUE(scenario.report.starts_with("drawn|")) << "the page said: " << scenario.report;
  ASSERT_NE(scenario.seen, nullptr);
  ASSERT_NE(scenario.webgl, nullptr);
  auto artifacts = source_dir() / "tests" / "artifacts" / "native";
  fs::create_directories(artifacts);
  cairo_surface_write_to_png(scenario.seen, (artifacts / ("map-" + name + ".png")).c_str());
  cairo_surface_write_to_png(scenario.webgl, (artifacts / ("map-" + name + "-webgl-only.png")).c_str());

  auto colours = colours_in(scenario.report);
  ASSERT_EQ(colours.size(), kAreas.size()) << scenario.report;
  drawn.seen = seen_in(scenario.webgl, colours);
  for (std::size_t i = 0; i < kAreas.size(); ++i)
    std::cout << name << " " << kAreas[i] << ": " << drawn.seen[i].pixels << " pixels of its hue, nearest " << drawn.seen[i].nearest
              << " from it\n";
  cairo_surface_destroy(scenario.seen);
  cairo_surface_destroy(scenario.webgl);
}

TEST_F(MapInTheProgram, WebGlDrawsTheSphereInTheAreasColours) {
  Drawn drawn;
  ASSERT_NO_FATAL_FAILURE(open_map(*cortel, "#/map", ".map-stage canvas.map-gl", "sphere", drawn));
  // The sphere faces Product, the area with the most memories, at first; of four areas one may
  // stand on the back, faded nearly away. What shows, shows in the area's own colour (a dot in
  // front is drawn at full strength), not washed out nor darkened.
  int shown = 0;
  for (std::size_t i = 0; i < kAreas.size(); ++i) {
    if (drawn.seen[i].pixels < 20) continue;
    ++shown;
    EXPECT_LT(drawn.seen[i].nearest, 16) << kAreas[i] << " is not drawn in its own colour";
  }
  EXPECT_GE(drawn.seen[0].pixels, 20) << "the area faced at first does not show";
  EXPECT_GE(shown, 3);
}

// The flat views draw every area's nodes, in its colour, as soon as they open: nothing waits
// for a key press or a move of the pointer.
TEST_F(MapInTheProgram, TheFlatViewsDrawTheirNodesBeforeAnyInput) {
  for (auto [hash, name] : {std::pair{"#/map?view=areas", "areas"}, std::pair{"#/map?view=timeline", "timeline"}}) {
    SCOPED_TRACE(name);
    Drawn drawn;
    ASSERT_NO_FATAL_FAILURE(open_map(*cortel, hash, ".map-flat canvas.sigma-nodes, .map-flat canvas.sigma-edges", name, drawn));
    for (std::size_t i = 0; i < kAreas.size(); ++i) {
      EXPECT_GE(drawn.seen[i].pixels, 20) << kAreas[i] << " has no nodes drawn";
      EXPECT_LT(drawn.seen[i].nearest, 16) << kAreas[i] << " is not drawn in its own colour";
    }
  }
}

}  // namespace
