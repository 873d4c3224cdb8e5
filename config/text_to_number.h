// The one conversion of the configuration's decimal texts: leading blanks, an optional sign,
// then decimal digits or "$" and hexadecimal digits, and nothing after. Anything else, an
// empty text or a value outside the signed 32-bit range gives 0. The value is cut to its low
// 16 bits and read as a signed 16-bit number (40000 gives -25536). Nothing is reported.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw {

std::int16_t TextToNumber(std::string_view text);

}  // namespace tw
