// The main of a folder's test program, which holds the tests of every file in that folder:
// `--test-file=NAME` runs only the tests written in the file NAME (its base name, e.g.
// settings_test.cpp), so each file stays one CTest test with its own name, labels and time.
// Without it the program runs all of the folder's tests, like any gtest program.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kOption = "--test-file=";

// The file's tests as a gtest filter ("Suite.Name:Suite.Other"), or "" when it has none.
std::string tests_of(std::string_view file) {
  std::string filter;
  const auto& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const auto& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const auto& test = *suite.GetTestInfo(t);
      std::string_view path = test.file();
      auto slash = path.rfind('/');
      if ((slash == std::string_view::npos ? path : path.substr(slash + 1)) != file) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(suite.name()) + "." + test.name();
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string_view file;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with(kOption)) {
      file = arg.substr(kOption.size());
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!file.empty()) {
    std::string filter = tests_of(file);
    // A file whose tests are missing from the program would otherwise pass having run nothing.
    if (filter.empty()) {
      std::fprintf(stderr, "no tests from %.*s in this program\n", int(file.size()), file.data());
      return 2;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
