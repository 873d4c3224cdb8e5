/*
 * Turns one script line into a command or a refusal, and converts text between its escaped form
 * and raw bytes. ParseScriptLine trims the line, looks up its first word in a table that fixes
 * both the command's kind and the shape of its arguments, and resolves escapes in the text last.
 * Printable goes the other way, for the log. Nothing is remembered between calls.
 */
#include "tools/twmodem/script.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace tw::twmodem {

namespace {

// RateAndText insists on the rate but lets the text be empty; Text refuses an empty one.
enum class Args { None, RateAndText, Text };

struct Rule {
  std::string_view word;
  ScriptCommand::Kind kind;
  Args args;
};
constexpr Rule kRules[] = {
    {"voice", ScriptCommand::Kind::Voice, Args::None},
    {"data", ScriptCommand::Kind::Data, Args::RateAndText},
    {"hangup", ScriptCommand::Kind::Hangup, Args::None},
    {"ring", ScriptCommand::Kind::Ring, Args::None},
    {"send", ScriptCommand::Kind::Send, Args::Text},
    {"quit", ScriptCommand::Kind::Quit, Args::None},
};

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Space(s.front())) s.remove_prefix(1);
  while (!s.empty() && Space(s.back())) s.remove_suffix(1);
  return s;
}

// The first word off the front of s; s keeps the rest with its leading space removed.
std::string_view TakeWord(std::string_view& s) {
  std::size_t end = 0;
  while (end < s.size() && !Space(s[end])) ++end;
  std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  while (!s.empty() && Space(s.front())) s.remove_prefix(1);
  return word;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Unescape(std::string_view text) {
  static constexpr char kSimple[][2] = {
      {'r', '\r'}, {'n', '\n'}, {'t', '\t'}, {'e', '\x1b'}, {'\\', '\\'}, {'0', '\0'}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is copied.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char e = text[i + 1];
    auto simple = std::find_if(std::begin(kSimple), std::end(kSimple),
                               [e](const char* s) { return s[0] == e; });
    if (simple != std::end(kSimple)) {
      out += (*simple)[1];
      ++i;
    } else if (e == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      // \x41 gives 4 * 16 + 1 = 65, 'A'. The step below skips three characters and the loop's ++i
      // the fourth.
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      // Just the backslash is copied; the following rounds copy the rest, so \q and \x4g come out
      // unchanged.
      out += text[i];
    }
  }
  return out;
}

ScriptParse ParseScriptLine(std::string_view line) {
  std::string_view rest = Trim(line);
  // Neither command nor error: RunLines skips such a line without a reply.
  if (rest.empty() || rest.front() == '#') return {};
  std::string_view word = TakeWord(rest);
  const Rule* rule = std::find_if(std::begin(kRules), std::end(kRules),
                                  [word](const Rule& r) { return r.word == word; });
  if (rule == std::end(kRules)) return {std::nullopt, "unknown command '" + std::string(word) + "'"};

  ScriptCommand cmd{rule->kind, {}, {}, 1};
  // "@N" names the line; it stands before the command's own arguments (after the rate).
  auto takeLine = [&cmd](std::string_view& s) {
    // Works on a copy, so a word that names no line stays in s as an argument.
    std::string_view probe = s;
    const std::string_view named = TakeWord(probe);
    // A lone '@' is ordinary text, but "@home" goes on to the digits and is refused.
    if (named.size() < 2 || named.front() != '@') return true;
    int n = 0;
    for (const char c : named.substr(1)) {
      // Testing n before adding a digit keeps it at 9999 or less: the fifth digit of @10000 finds
      // n at 1000 and is refused.
      if (c < '0' || c > '9' || n > 999) return false;
      n = n * 10 + (c - '0');
    }
    if (n < 1) return false;
    cmd.line = n;
    s = probe;
    return true;
  };
  // Data looks for its line after the rate. Quit has none, so "quit @2" is refused below as having
  // arguments.
  if (rule->kind != ScriptCommand::Kind::Data && rule->kind != ScriptCommand::Kind::Quit &&
      !takeLine(rest))
    return {std::nullopt, "a line is @1, @2, ..."};
  switch (rule->args) {
    case Args::None:
      if (!rest.empty()) return {std::nullopt, std::string(word) + " takes no arguments"};
      break;
    case Args::RateAndText:
      cmd.rate = std::string(TakeWord(rest));
      if (cmd.rate.empty()) return {std::nullopt, "data needs a rate"};
      if (!takeLine(rest)) return {std::nullopt, "a line is @1, @2, ..."};
      cmd.text = Unescape(rest);
      break;
    case Args::Text:
      if (rest.empty()) return {std::nullopt, std::string(word) + " needs text"};
      // The line was trimmed before its escapes are resolved, so a space at either end of the text
      // must be written \x20.
      cmd.text = Unescape(rest);
      break;
  }
  return {cmd, {}};
}

std::string Printable(std::string_view bytes, std::size_t limit) {
  static constexpr std::pair<char, std::string_view> kNamed[] = {
      {'\r', "\\r"}, {'\n', "\\n"}, {'\t', "\\t"}, {'\\', "\\\\"}};
  std::string out;
  for (char c : bytes) {
    // The limit counts output characters and is tested before each byte: with 60, an escape begun
    // at 59 reaches 63, and "..." makes 66.
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                              [c](const auto& n) { return n.first == c; });
    // As a signed char a byte from 0x80 up would be negative, and %02x would print it
    // sign-extended.
    auto b = static_cast<unsigned char>(c);
    if (named != std::end(kNamed)) {
      out += named->second;
    } else if (b < 0x20 || b >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tw::twmodem
