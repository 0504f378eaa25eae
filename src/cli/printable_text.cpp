// Which characters a message may show as they are.
#include "cli/printable_text.hpp"

namespace nolone {

namespace {

/// Whether a message must not show `code_point` as it is, though it is no control character: it
/// shows nothing, or shows as a plain space where it is none, or breaks the line, or reorders the
/// text around it, so that a name or a token holding it would read as something else. The joiners
/// U+200C and U+200D are shown, as words of some scripts and sequences of emoji need them.
bool misleads(char32_t code_point) {
  return code_point == 0x00A0                               // the no-break space
         || code_point == 0x00AD                            // the soft hyphen, shown only at a break
         || code_point == 0x061C                            // the Arabic letter mark
         || (code_point >= 0x2000 && code_point <= 0x200A)  // spaces of set widths
         || code_point == 0x200B                            // the zero-width space
         || code_point == 0x200E || code_point == 0x200F    // marks of direction
         || (code_point >= 0x2028 && code_point <= 0x2029)  // separators of lines and paragraphs
         || (code_point >= 0x202A && code_point <= 0x202E)  // embeddings and overrides of direction
         || code_point == 0x202F                            // the narrow no-break space
         || code_point == 0x205F                            // the medium mathematical space
         || (code_point >= 0x2060 && code_point <= 0x2064)  // the word joiner, invisible operators
         || (code_point >= 0x2066 && code_point <= 0x2069)  // isolates of direction
         || code_point == 0x3000                            // the ideographic space
         || code_point == 0xFEFF;                           // the byte-order mark
}

}  // namespace

std::size_t printable_character_length(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return lead >= 0x20 && lead != 0x7F ? 1 : 0;  // ASCII control characters are not shown
  }
  std::size_t length = 0;
  // The bounds of the second byte exclude overlong forms, surrogates and code points past U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) {
      second_low = 0xA0;  // U+0080..U+009F are the C1 control characters
    }
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    second_low = lead == 0xE0 ? 0xA0 : 0x80;
    second_high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    second_low = lead == 0xF0 ? 0x90 : 0x80;
    second_high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < second_low || byte(1) > second_high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  // The lead byte holds 7 − length bits of the code point, each byte after it 6.
  char32_t code_point = lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    code_point = code_point << 6 | (byte(i) & 0x3FU);
  }
  return misleads(code_point) ? 0 : length;
}

}  // namespace nolone
