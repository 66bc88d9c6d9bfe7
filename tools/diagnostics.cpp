/*
 * Renders findings as one-line text or as a JSON object, and counts and sorts them. Both writers
 * take the severity word from SeverityName, and DiagnosticsJson gets its totals from CountOf. It
 * writes the list in the order it is given, so a caller who wants it sorted runs SortDiagnostics
 * first.
 */
#include "tools/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "platform/files/json_string.h"

namespace tategaki {
namespace {

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      break;
  }
  return "note";
}

}  // namespace

std::string FormatDiagnostic(const Diagnostic& d) {
  std::string place = d.file;
  if (d.line > 0) place += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
  return place + ": " + SeverityName(d.severity) + ": " + d.message;
}

std::string DiagnosticsJson(const std::vector<Diagnostic>& diagnostics, int scripts, const std::string& moreFields) {
  std::string out = "{\"diagnostics\":[";
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    const Diagnostic& d = diagnostics[i];
    if (i > 0) out += ",";
    out += "\n {\"file\":" + JsonString(d.file) + ",\"line\":" +
           (d.line > 0 ? std::to_string(d.line) : "null") + ",\"column\":" +
           (d.line > 0 ? std::to_string(d.column) : "null") + ",\"severity\":\"" + SeverityName(d.severity) +
           "\",\"message\":" + JsonString(d.message) + "}";
  }
  // Notes stand in the list but in neither count. `moreFields` goes in unescaped, so it must bring
  // its own leading comma and valid JSON.
  out += "],\n\"errors\":" + std::to_string(CountOf(diagnostics, Severity::kError)) +
         ",\"warnings\":" + std::to_string(CountOf(diagnostics, Severity::kWarning)) +
         ",\"scripts\":" + std::to_string(scripts) + moreFields + "}\n";
  return out;
}

int CountOf(const std::vector<Diagnostic>& diagnostics, Severity severity) {
  return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                        [severity](const Diagnostic& d) { return d.severity == severity; }));
}

void SortDiagnostics(std::vector<Diagnostic>& diagnostics) {
  // Stable, so findings at the same place keep the order in which they were reported.
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
  });
}

}  // namespace tategaki
