// Scripted calls: the command lines read from standard input and from the control socket,
// one command a line, for demos and tests. A line is a word from a table and its arguments;
// text arguments take C-style escapes (\r \n \t \e \\ \xHH) so a script can send control
// bytes. Blank lines and lines starting with '#' are nothing.
//
//   voice               a voice caller rings; answering it brings no carrier
//   data RATE [TEXT]    a data caller rings; on answer CONNECT RATE, then TEXT to the switch
//   hangup              the caller goes away
//   ring                one RING
//   send TEXT           TEXT straight to the switch, as line noise
//   quit                the modem ends
//
// In a hunt group of several lines a command other than quit may name its line with "@N"
// (1 for the first -l, the default) after the command word, or after the rate for data:
// "data 2400 @2 Welcome", "hangup @3".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::twmodem {

struct ScriptCommand {
  enum class Kind { Voice, Data, Hangup, Ring, Send, Quit };
  Kind kind;
  std::string rate;  // Data
  std::string text;  // Data (the greeting), Send
  int line = 1;      // "@N": the line it is for, counted from 1
};

struct ScriptParse {
  std::optional<ScriptCommand> command;  // none: nothing to do, or an error
  std::string error;                     // why the line was refused
};

ScriptParse ParseScriptLine(std::string_view line);

// The text with its escapes resolved; a broken escape stays as written.
std::string Unescape(std::string_view text);

// Printable form of bytes for the log: escapes for control bytes, cut at limit.
std::string Printable(std::string_view bytes, std::size_t limit = 60);

}  // namespace tw::twmodem
