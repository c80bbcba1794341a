// The line of a run-time error report as the tests expect it:
// "<message> in module MOLTVANE at address SSSS:OOOO", the place of the
// failing call in upper-case hex digits. The cases table writes the place
// as @PLACE@. The Python tests read kReportModule from here
// (tests/dos_harness/report_line.py).
#pragma once

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace expected {

inline constexpr char kReportModule[] = " in module MOLTVANE at address ";

// The place as the report writes it.
inline std::string place_text(const pc::CodePlace& place) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", place.segment, place.offset);
  return text;
}

// The report line of `message` with `place` written as given.
inline std::string report_line(std::string_view message,
                               std::string_view place) {
  return std::string(message) + kReportModule + std::string(place);
}

inline std::string report_line(std::string_view message,
                               const pc::CodePlace& place) {
  return report_line(message, place_text(place));
}

struct ReportLine {
  std::string message;
  std::string place;  // SSSS:OOOO
};

// `text` read as a report line at any place, with nothing before or after
// it; nothing when it is none.
inline std::optional<ReportLine> read_report_line(const std::string& text) {
  static const std::regex kLine("([^\r\n]*)" + std::string(kReportModule) +
                                "([0-9A-F]{4}:[0-9A-F]{4})");
  std::smatch found;
  if (!std::regex_match(text, found, kLine)) return std::nullopt;
  return ReportLine{found[1].str(), found[2].str()};
}

// A screen row read as a report line followed by blanks to the row's end.
inline std::optional<ReportLine> report_on_row(const std::string& row) {
  const std::size_t end = row.find_last_not_of(' ');
  return read_report_line(end == std::string::npos ? ""
                                                   : row.substr(0, end + 1));
}

// The message of the report line on a screen row; nothing when the row
// holds none.
inline std::optional<std::string> message_on_row(const std::string& row) {
  const std::optional<ReportLine> report = report_on_row(row);
  if (!report) return std::nullopt;
  return report->message;
}

}  // namespace expected
