#include "app/files/slug.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>

#include <cstdint>

namespace hallmere::files {

namespace {

// Letters, marks that belong to words (Devanagari's vowel signs are Alphabetic in Unicode) and
// every kind of number ("²" included): what Cursor keeps of a folder's name.
bool kept_in_slug(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out(text.size() + 1, u'\0');
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Full lower-casing in the root locale, so the answer never depends on the user's language.
std::u16string lower(const std::u16string& text) {
  std::u16string out(text.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  auto length = u_strToLower(out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                             static_cast<std::int32_t>(text.size()), "", &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

std::string cursor_slug(std::string_view folder) {
  auto text = lower(to_utf16(folder));
  std::string slug;
  bool dash = false;  // the last thing written was a "-"
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
    UChar32 c;
    U16_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    if (kept_in_slug(c)) {
      char bytes[U8_MAX_LENGTH];
      std::int32_t length = 0;
      U8_APPEND_UNSAFE(bytes, length, c);
      slug.append(bytes, static_cast<std::size_t>(length));
      dash = false;
    } else if (!dash && !slug.empty()) {  // none at the start
      slug += '-';
      dash = true;
    }
  }
  if (dash) slug.pop_back();
  return slug;
}

std::string lower_case(std::string_view text) {
  auto lowered = lower(to_utf16(text));
  std::string out(lowered.size() * 3 + 1, '\0');
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &length, lowered.data(),
              static_cast<std::int32_t>(lowered.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace hallmere::files
