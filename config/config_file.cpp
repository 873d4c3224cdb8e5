/*
 * Moves the configuration record between memory and its file, leaving the byte layout to the
 * record's encoder and decoder and the disk work to Files.
 */
#include "config/config_file.h"

#include "platform/exit.h"

namespace tw {

bool ReadConfigRecord(const Files& files, TConfigRecord& record, std::string* why,
                      std::string_view name) {
  if (!files.Exists(name, why)) return false;
  record = DecodeConfigRecord(files.ReadRecord(name, kConfigRecordSize));
  return true;
}

bool WriteConfigRecord(const Files& files, const TConfigRecord& record, std::string* why,
                       std::string_view name) {
  try {
    files.ReplaceAtomically(name, EncodeConfigRecord(record));
  } catch (const RuntimeError& e) {
    // A failed write goes on to the caller as an exception; other RuntimeErrors become a false
    // return.
    if (e.number == kDiskWriteError) throw;
    if (why) *why = e.why;
    return false;  // the file could not be created
  }
  return true;
}

}  // namespace tw
