// The secret redactor's table of cases in the program's own JavaScript engine: the page's
// redactor and the table, compiled from their TypeScript by the build, served as the program's
// pages, and run by WebKitGTK's JavaScriptCore, which may read a pattern differently from the V8
// that runs the page's unit tests. Runs under a virtual display on a private session bus
// (tests/support/with-display).
#include <gtest/gtest.h>

#include <string>

#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;

TEST(RedactEngine, EveryCaseOfTheTableHoldsInTheProgramsEngine) {
  PageScripts page;
  std::string report;
  EXPECT_EQ(run_program(build_dir() / "tests/native/shell/redact_page", page,
                        [&] {
                          page.run("window.redactReport ?? ''", [&](const std::string& answer) {
                            report = answer;
                            if (!report.empty()) shell::quit();
                          });
                        },
                        "the redactor's cases did not run in time", 60),
            0);
  EXPECT_NE(report.find("\"cases\":"), std::string::npos) << report;
  EXPECT_EQ(report.find("\"cases\":0,"), std::string::npos) << report;
  EXPECT_NE(report.find("\"failed\":[]"), std::string::npos) << report;
}

}  // namespace
