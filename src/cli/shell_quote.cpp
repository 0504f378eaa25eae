// Quoting of file names and arguments for messages, as a POSIX shell reads them back.
#include "cli/shell_quote.hpp"

#include <cstddef>
#include <utility>

#include "cli/printable_text.hpp"

namespace nolone {

namespace {

/// What a text needs to be shown in a message.
enum class Need { nothing, quotes, escapes };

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
    const std::size_t length = printable_character_length(text.substr(i));
    if (length == 0) {
      return Need::escapes;
    }
    if (is_special(text[i])) {
      need = Need::quotes;
    }
    i += length;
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
    const std::size_t length = printable_character_length(text.substr(i));
    if (length > 1) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (const std::string_view escape = named_escape(text[i]); !escape.empty()) {
      out += escape;
    } else if (length == 0) {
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
