/*
 * Turns the NodeStatus records, in the order given, into one string that the caller prints whole.
 * The table gathers its cells first, because a column's width is known only once each row has been
 * seen; the JSON form is written in a single pass. Speed, handover and the switch's own PID appear
 * only in the JSON, where state and problem also stay separate fields.
 */
#include "tools/twstatus/status_output.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tw::status {

namespace {

std::string StateText(const NodeStatus& n) {
  std::string text(StateWords(n.state));
  std::string detail = n.detail;
  // The holder goes behind the detail and the mailer in front, so mailer EMSI, no detail and
  // holder 812 give "(EMSI mailer, held by PID 812)".
  if (n.holder) detail += (detail.empty() ? "" : ", ") + std::string("held by PID ") +
                          std::to_string(n.holder);
  if (!n.mailer.empty()) detail = n.mailer + " mailer" + (detail.empty() ? "" : ", " + detail);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// Columns are as wide as their widest cell, counted in characters, not UTF-8 bytes.
std::size_t Width(const std::string& utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars they
    // would count as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string FormatTable(const std::vector<NodeStatus>& nodes) {
  constexpr std::size_t kColumns = 7;
  using Row = std::array<std::string, kColumns>;
  std::vector<Row> rows = {{"DIRECTORY", "STATE", "SINCE", "DATA", "VOICE", "LOCAL", "LAST LOG ENTRY"}};
  // A problem takes the place of the state, while the counters still print, as 0 if they were not
  // read.
  for (const NodeStatus& n : nodes)
    rows.push_back({n.directory, n.problem.empty() ? StateText(n) : n.problem, n.since,
                    std::to_string(n.dataCalls), std::to_string(n.voiceCalls),
                    std::to_string(n.localLogons), n.lastLogEntry});
  std::array<std::size_t, kColumns> width{};
  for (const Row& row : rows)
    for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], Width(row[c]));
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
      // The header was measured with the rows, so this subtraction cannot go below zero.
      const std::string pad(width[c] - Width(row[c]), ' ');
      const bool number = c >= 3 && c <= 5;  // counters stand to the right
      line += number ? pad + row[c] : row[c] + (c + 1 < kColumns ? pad : "");
      if (c + 1 < kColumns) line += "  ";
    }
    // An empty last cell would leave the padding before it at the line's end.
    out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return out;
}

std::string FormatJson(const std::vector<NodeStatus>& nodes) {
  std::string out = "[";
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodeStatus& n = nodes[i];
    out += i ? ",\n " : "\n ";
    out += "{\"directory\": " + JsonString(n.directory) +
           ", \"state\": " + JsonString(std::string(StateToken(n.state))) +
           ", \"detail\": " + JsonString(n.detail) + ", \"speed\": " + JsonString(n.speed) +
           ", \"mailer\": " + JsonString(n.mailer) +
           ", \"handover\": " + JsonString(std::string(HandoverToken(n.handover))) +
           ", \"since\": " + JsonString(n.since) +
           ", \"pid\": " + std::to_string(n.pid) +
           ", \"data_calls\": " + std::to_string(n.dataCalls) +
           ", \"voice_calls\": " + std::to_string(n.voiceCalls) +
           ", \"local_logons\": " + std::to_string(n.localLogons) +
           ", \"last_log_entry\": " + JsonString(n.lastLogEntry) +
           ", \"problem\": " + JsonString(n.problem) + "}";
  }
  // No nodes gives "[]" on one line.
  return out + (nodes.empty() ? "]\n" : "\n]\n");
}

}  // namespace tw::status
