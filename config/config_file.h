// TARNWICK.CFG on disk: the record (formats/config_record.h) read from and written to the
// directory's file, through the safe-open rules of Files.
#pragma once

#include <string>
#include <string_view>

#include "formats/config_record.h"
#include "platform/files.h"

namespace tw {

// Fills the record from the first record of TARNWICK.CFG. False when the file cannot be
// opened (with the reason in *why when the file was refused, a link of another user's or no
// regular file); a file shorter than one record throws RuntimeError 100.
bool ReadConfigRecord(const Files& files, TConfigRecord& record, std::string* why = nullptr,
                      std::string_view name = kConfigFileName);

// Creates or replaces TARNWICK.CFG with the record. The file is replaced as a whole (a
// temporary file renamed over it), so a crash mid-save never leaves a short file. False
// when the file cannot be created (a refusal's reason in *why); a failed write throws
// RuntimeError 101. Both also under another name (a copy the sysop keeps, twconfig's FILE).
bool WriteConfigRecord(const Files& files, const TConfigRecord& record,
                       std::string* why = nullptr, std::string_view name = kConfigFileName);

}  // namespace tw
