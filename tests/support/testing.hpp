// Small helpers shared by the native tests: a scratch folder and running a shell command.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct Ran {
  int status = -1;  // exit status, or -1 when the command did not exit normally
  std::string out;  // standard output
};

// Runs a command through /bin/sh and collects its standard output.
inline Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return ran;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) ran.out.append(buffer.data(), n);
  int status = ::pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Single-quotes text for /bin/sh.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The permission bits of a file or folder (links followed).
// The copies of a file kept aside because it could not be read ("<file>.<time>.unreadable"),
// oldest first.
inline std::vector<std::filesystem::path> kept_aside(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> copies;
  std::error_code error;
  auto start = file.filename().string() + ".";
  for (const auto& item : std::filesystem::directory_iterator(file.parent_path(), error)) {
    auto name = item.path().filename().string();
    if (name.starts_with(start) && name.ends_with(".unreadable")) copies.push_back(item.path());
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

// What the copies kept aside of a file hold, sorted.
inline std::vector<std::string> kept_aside_texts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  for (const auto& copy : kept_aside(file)) texts.push_back(read_file(copy));
  std::sort(texts.begin(), texts.end());
  return texts;
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Sets (or, with nullptr, unsets) an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace testing_support
