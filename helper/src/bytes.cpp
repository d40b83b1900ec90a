/*
 * Keeps one malloc'd block for a growing message, with size_ the bytes in use and capacity_ the
 * bytes owned; room only ever changes the second.
 */
#include "helper/src/bytes.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace helper {

namespace {

constexpr std::size_t kFirstSize = 4096;

}  // namespace

char* Bytes::room(std::size_t count) {
  if (capacity_ - size_ < count) {
    // Growing by half keeps repeated small appends cheap: with 4000 of 4096 bytes used, asking for
    // 200 takes 6144, not 4200.
    std::size_t wanted = std::max({size_ + count, capacity_ + capacity_ / 2, kFirstSize});
    char* grown = static_cast<char*>(std::realloc(data_.get(), wanted));
    // A failed realloc leaves the old block alone, so the bytes held so far stay valid.
    if (!grown) return nullptr;
    (void)data_.release();  // realloc took it over
    data_.reset(grown);
    capacity_ = wanted;
  }
  return data_.get() + size_;
}

void Bytes::append(std::string_view text) {
  if (text.empty()) return;
  char* at = room(text.size());
  if (!at) throw std::bad_alloc();
  std::memcpy(at, text.data(), text.size());
  size_ += text.size();
}

void Bytes::keep(std::size_t from, std::size_t count) {
  from = std::min(from, size_);
  count = std::min(count, size_ - from);
  if (from > 0 && count > 0) std::memmove(data_.get(), data_.get() + from, count);
  size_ = count;
}

void Bytes::clear() {
  data_.reset();
  size_ = capacity_ = 0;
}

}  // namespace helper
