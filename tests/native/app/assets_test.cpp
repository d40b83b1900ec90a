// Serving the page's embedded files: the path rules, the fall-backs and the types.
#include "app/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using hallmere::assets::Asset;

// Gives `bytes` as one brotli stream, the form in which the table below holds its files. The
// buffer starts at the encoder's worst case plus 64 bytes, the encoder overwrites `size` with the
// length it used, and the resize cuts off the rest.
std::vector<unsigned char> compress(const std::string& bytes) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
  out.resize(size);
  return out;
}

class AssetsTest : public ::testing::Test {
 protected:
  // The length 7 is spelled out because the text holds a zero byte: read as a plain C string it
  // would end after the four letters.
  const std::string font = std::string("wOF2\0\x01\x02", 7) + std::string(300, '\x7f');
  // Stands before `table` because members are initialised in the order they are declared, and the
  // entries are made from these streams.
  std::vector<std::vector<unsigned char>> streams = {
      compress("console.log('app')"), compress("body{}"), compress(font), compress("<p>guide</p>"),
      {0x01, 0x02, 0x03},  // not a brotli stream
      compress("<html>page</html>"),
  };
  std::vector<Asset> table = {
      {"/assets/app-1.js", streams[0]}, {"/assets/a b.css", streams[1]}, {"/assets/font.woff2", streams[2]},
      {"/guide.html", streams[3]},      {"/broken.js", streams[4]},       {"/index.html", streams[5]},
  };
  void SetUp() override {
    // Puts the entries in path order whatever order they are listed in: "/assets/a b.css" moves
    // ahead of "/assets/app-1.js", as a space sorts before "p".
    std::sort(table.begin(), table.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
  }
};

TEST_F(AssetsTest, PathsResolveToTheirFileOrFallBackToThePage) {
  struct Case {
    std::string request;
    std::string served;
    std::string mime;
  };
  // Covers a path that names no file and gets the page, an escaped space, a name completed with
  // ".html", and a closing slash that is dropped.
  const std::vector<Case> cases = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/map", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/app-1.js", "/assets/app-1.js", "text/javascript"},
      {"/assets/a%20b.css", "/assets/a b.css", "text/css"},
      {"/guide", "/guide.html", "text/html"},
      {"/guide.html/", "/guide.html", "text/html"},
      {"/assets/font.woff2", "/assets/font.woff2", "font/woff2"},
      {"/broken.js", "/index.html", "text/html"},  // a stream that does not decompress is no file
  };
  for (const auto& c : cases) {
    auto file = hallmere::assets::serve(table, c.request);
    ASSERT_TRUE(file) << c.request;
    EXPECT_EQ(file->path, c.served) << c.request;
    EXPECT_EQ(file->mime, c.mime) << c.request;
  }
  // The bytes come back decompressed, and the font's zero byte survives the trip.
  EXPECT_EQ(hallmere::assets::serve(table, "/assets/app-1.js")->bytes, "console.log('app')");
  EXPECT_EQ(hallmere::assets::serve(table, "/assets/font.woff2")->bytes, font);
}

TEST_F(AssetsTest, WithoutAPageNothingIsServed) {
  std::vector<Asset> without(table.begin(), table.end());
  // Only the page goes and the rest keeps its order, so "/map", which otherwise falls back to the
  // page, has nothing left to fall back to.
  std::erase_if(without, [](const Asset& a) { return a.path == "/index.html"; });
  EXPECT_FALSE(hallmere::assets::serve(without, "/map"));
}

}  // namespace
