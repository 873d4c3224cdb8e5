// Names for characters a refusal has to point at: a text with a character code page 437
// lacks is refused naming it, as "U+20AC EURO SIGN (€)", rather than stored with a "?".
#pragma once

#include <string>

namespace tw {

// The character's Unicode name, or nullptr for one the table does not hold.
const char* UnicodeName(char32_t c);

// "U+20AC EURO SIGN (€)"; the name is left out where the table has none.
std::string DescribeCharacter(char32_t c);

}  // namespace tw
