// Text quoted as a POSIX shell reads it back, as GNU tools quote file names and arguments in
// their messages, so that an empty name, a space or a control byte cannot mislead.
// Time: O(length of the text).
#pragma once

#include <string>
#include <string_view>

namespace nolone {

/// `text` as it is when a shell would read it back unchanged and nothing in it can be taken for
/// the rest of a message (no white space, colon or quote); otherwise quoted, as `quoted` does.
/// Well-formed UTF-8 stays as it is, but for the characters printable_character_length() leaves
/// out.
std::string quoted_if_needed(std::string_view text);

/// `text` always quoted: in single quotes ('my file', '' when empty), in double quotes when it
/// holds a single quote and nothing a shell expands inside double quotes ("it's"), and as
/// $'...' with backslash escapes when it holds a control byte, bytes that are not well-formed
/// UTF-8, or a character that shows nothing, shows as a plain space where it is none, or reorders
/// the text ($'a\nb', $'\x01', $'a\xc2\xa0b', $'\xef\xbb\xbf'), so the message stays on one line
/// and reads as what it holds.
std::string quoted(std::string_view text);

}  // namespace nolone
