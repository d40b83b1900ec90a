// Build step: compresses every file of the page build with brotli and writes a C++ source that
// holds them as the program's asset table, sorted by path.
//   embed_assets <output.cpp> <page build folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> compress(const std::string& bytes) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 1024);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
    std::fprintf(stderr, "embed_assets: brotli could not compress a file\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_assets <output.cpp> <page build folder>\n");
    return 64;
  }
  fs::path output = argv[1];
  fs::path root = argv[2];
  std::vector<std::pair<std::string, fs::path>> files;
  if (fs::is_directory(root)) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) files.emplace_back("/" + fs::relative(entry.path(), root).generic_string(), entry.path());
    }
  }
  std::sort(files.begin(), files.end());

  std::ostringstream source;
  source << "// Generated from the page build by embed_assets. Do not edit.\n"
         << "#include \"app/assets.hpp\"\n\nnamespace hallmere::assets {\n\nnamespace {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto stream = compress(read_file(files[i].second));
    source << "const unsigned char a" << i << "[] = {";
    for (std::size_t b = 0; b < stream.size(); ++b) {
      if (b % 24 == 0) source << "\n";
      source << static_cast<unsigned>(stream[b]) << ",";
    }
    source << "};\n";
  }
  source << "const Asset kTable[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) source << "    {\"" << files[i].first << "\", a" << i << "},\n";
  if (files.empty()) source << "    {\"\", {}},\n";
  source << "};\n\n}  // namespace\n\nstd::span<const Asset> page() { return {kTable, " << files.size()
         << "}; }\n\n}  // namespace hallmere::assets\n";

  std::string text = source.str();
  if (read_file(output) != text) std::ofstream(output, std::ios::binary) << text;
  return 0;
}
