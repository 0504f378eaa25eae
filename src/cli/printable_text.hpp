// Which characters a message may show as they are: printable ASCII and well-formed UTF-8 of
// characters that are neither control characters nor invisible ones that could mislead. Shared by
// the quoting of names and the showing of tokens, so that both draw the line in the same place.
#pragma once

#include <cstddef>
#include <string_view>

namespace nolone {

/// The bytes of the character at the start of `text` when a message may show it as it is: 1 for
/// printable ASCII (the space too), 2 to 4 for a well-formed UTF-8 sequence of a character that
/// is not a control character, nor one that shows nothing, shows as a plain space where it is
/// none, breaks the line or reorders the text around it (the zero-width and the no-break spaces,
/// marks and overrides of direction, the separators of lines and paragraphs, the byte-order mark);
/// 0 otherwise, for an empty text and for a sequence cut short.
/// Time: O(1).
std::size_t printable_character_length(std::string_view text);

}  // namespace nolone
