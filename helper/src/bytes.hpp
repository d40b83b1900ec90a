// A growable run of bytes for messages that may be large (a tool's line, a server's answer).
//
// It grows with realloc rather than by copying into a new block, as std::string does: glibc
// serves large blocks by mmap and grows them with mremap, which moves pages instead of bytes,
// so a message of N bytes never needs N more for its own growth. Any thread; one owner at a time.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace helper {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string_view text) { append(text); }
  Bytes(Bytes&& other) noexcept { *this = std::move(other); }
  // The other is left empty.
  Bytes& operator=(Bytes&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  std::string_view view() const { return {data_.get(), size_}; }
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void append(std::string_view text);

  // Room for at least `count` more bytes after the end; what is written there counts once
  // grew() is told how much it was. Nothing when there is no memory for it.
  char* room(std::size_t count);
  void grew(std::size_t count) { size_ += count; }

  // Keeps the bytes [from, from + count), moving them to the front in place.
  void keep(std::size_t from, std::size_t count);

  // Gives the memory back.
  void clear();

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace helper
