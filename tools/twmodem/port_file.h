// The file that tells other programs which TCP port the modem took (for `-t auto`): one
// line, the port number. It is replaced whole, never written in place: the text goes to a
// fresh file made exclusively in the same directory (mkstemp), which is then renamed over
// the name, so a reader sees the old file or the new one, and a link planted at the name is
// replaced, not followed.
#pragma once

#include <cstdint>
#include <string>

namespace tw::twmodem {

// False with the reason when the file cannot be written.
bool WritePortFile(const std::string& path, std::uint16_t port, std::string* why);

}  // namespace tw::twmodem
