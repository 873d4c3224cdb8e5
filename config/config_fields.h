// Every field of TARNWICK.CFG in one table: its name, what a person writes for it, the values
// it may hold and what it means. The switch's load takes its ranges from here (the clamps of
// ConvertSwitchConfig), and twconfig checks what it is asked to store against the same rows,
// so a value twconfig accepts is one the switch keeps unchanged.
//
// The kinds of field:
//   choice  a word field that the setup program sets with radio buttons or a check box; a
//           person writes the choice ("57600", "COM2" or "2", "even", "on"), never its code
//   number  a text field that holds a decimal number, clamped by the switch to low..high
//   text    a text field of at most `capacity` characters
// The events (Event1..Event10, DAYS,HH,MM) are checked by SetConfigField too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/config_record.h"

namespace tw {

struct ConfigChoice {
  std::uint16_t code;    // as the record stores it
  const char* words;     // what a person may write for it, '|'-separated; the first is shown
};

struct ConfigField {
  enum class Kind { kChoice, kNumber, kText };
  const char* name = "";
  Kind kind = Kind::kText;
  std::uint16_t TConfigRecord::*word = nullptr;    // a choice's field
  std::string TConfigRecord::*text = nullptr;      // a number's or a text's field
  int low = 0, high = 0;                           // a number's range
  std::vector<ConfigChoice> choices;               // a choice's values
  std::size_t capacity = 0;                        // a text's (and number's) length in the record
  const char* meaning = "";
};

// The table, in the record's order.
const std::vector<ConfigField>& ConfigFields();

// The row of NAME (case as in the table); null for no such field.
const ConfigField* FindConfigField(std::string_view name);

// The names nearest to a misspelt one (at most three, nearest first), for "did you mean".
std::vector<std::string> NearestConfigFieldNames(std::string_view name);

// Stores VALUE, as a person writes it, into the field NAME (or event EventN) of the record.
// False with why ("BaudRate takes 1200, 2400, ... not \"9601\"") when the field does not
// exist or the value is not one the switch would keep.
bool SetConfigField(TConfigRecord& record, const std::string& name, const std::string& value,
                    std::string* why);

// Stores VALUE unchecked as the record holds it: a word field takes a number 0..65535, a
// text field its text (cut to the field's capacity). False only for no such field or a word
// that is no number.
bool SetConfigFieldRaw(TConfigRecord& record, const std::string& name, const std::string& value,
                       std::string* why);

// What a field's values are, in a few words ("1200 | 2400 | ...", "0..240", "text of at most
// 40 characters"), for the list of fields.
std::string DescribeConfigValues(const ConfigField& field);

}  // namespace tw
