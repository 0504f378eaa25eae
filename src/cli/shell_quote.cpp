// Quoting of file names and arguments for messages, as a POSIX shell reads them back.
#include "cli/shell_quote.hpp"

#include <cstddef>
#include <utility>

namespace nolone {

namespace {

/// What a text needs to be shown in a message.
enum class Need { nothing, quotes, escapes };

/// The bytes of a well-formed UTF-8 sequence at the start of `rest` for a character that is not
/// a control character, or 0.
std::size_t printable_utf8_length(std::string_view rest) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  const unsigned char lead = byte(0);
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
  if (rest.size() < length || byte(1) < second_low || byte(1) > second_high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

/// Whether `byte` is an ASCII control character, which a message must not show as it is.
bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

/// Characters a shell gives a meaning, white space, and the colon that separates the pieces of a
/// message: a name holding one is quoted.
bool is_special(char c) {
  constexpr std::string_view SPECIAL = " !\"#$&'()*;<=>?[\\]^`{|}~:";
  return SPECIAL.find(c) != std::string_view::npos;
}

/// Whether `text` can be shown as it is, needs quotes, or needs escapes to stay readable and on
/// one line.
Need what_is_needed(std::string_view text) {
  Need need = text.empty() ? Need::quotes : Need::nothing;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = printable_utf8_length(text.substr(i));
      if (length == 0) {
        return Need::escapes;
      }
      i += length;
      continue;
    }
    if (is_control(byte)) {
      return Need::escapes;
    }
    if (is_special(text[i])) {
      need = Need::quotes;
    }
    ++i;
  }
  return need;
}

/// The escape $'...' has a name for, for `c`, or "" when it has none.
std::string_view named_escape(char c) {
  constexpr std::pair<char, std::string_view> NAMED[] = {
      {'\a', "\\a"}, {'\b', "\\b"}, {'\t', "\\t"},  {'\n', "\\n"}, {'\v', "\\v"},
      {'\f', "\\f"}, {'\r', "\\r"}, {'\\', "\\\\"}, {'\'', "\\'"},
  };
  for (const auto& [named, escape] : NAMED) {
    if (c == named) {
      return escape;
    }
  }
  return "";
}

/// $'...' with every control byte and every byte outside well-formed UTF-8 escaped.
std::string escaped(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "$'";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      if (const std::size_t length = printable_utf8_length(text.substr(i)); length > 0) {
        out += text.substr(i, length);
        i += length;
        continue;
      }
    }
    if (const std::string_view escape = named_escape(text[i]); !escape.empty()) {
      out += escape;
    } else if (is_control(byte) || byte >= 0x80) {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      out += text[i];
    }
    ++i;
  }
  return out + "'";
}

/// `text` between two `quote` characters.
std::string surrounded(std::string_view text, char quote) {
  std::string out(1, quote);
  out.append(text);
  out += quote;
  return out;
}

/// In single quotes, or in double quotes when that spares escaping a single quote.
std::string in_quotes(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) {
    return surrounded(text, '\'');
  }
  if (text.find_first_of("\"$`\\!") == std::string_view::npos) {
    return surrounded(text, '"');
  }
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string quoted_if_needed(std::string_view text) {
  switch (what_is_needed(text)) {
    case Need::nothing:
      return std::string(text);
    case Need::quotes:
      return in_quotes(text);
    case Need::escapes:
      break;
  }
  return escaped(text);
}

std::string quoted(std::string_view text) {
  return what_is_needed(text) == Need::escapes ? escaped(text) : in_quotes(text);
}

}  // namespace nolone
