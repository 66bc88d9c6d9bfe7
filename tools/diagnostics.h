// What the script checker reports: one finding at a place in a file, shown
// the way compilers show theirs, so that editors can jump to it.
#pragma once

#include <string>
#include <vector>

namespace tategaki {

// A note explains how the game is read (it is neither counted nor fails
// the check).
enum class Severity { kNote, kWarning, kError };

struct Diagnostic {
  std::string file;    // as the game names it, in UTF-8
  int line = 0;        // from 1, in characters; 0 when the finding is about the whole file
  int column = 0;
  Severity severity = Severity::kError;
  std::string message;  // UTF-8
};

// "FILE:LINE:COLUMN: error: message", or "FILE: warning: message" (or "note").
std::string FormatDiagnostic(const Diagnostic& diagnostic);
// One JSON object with the findings and the counts; `moreFields` (",\"name\":value"...) is
// added at its end.
std::string DiagnosticsJson(const std::vector<Diagnostic>& diagnostics, int scripts,
                            const std::string& moreFields = {});
int CountOf(const std::vector<Diagnostic>& diagnostics, Severity severity);
// In the order an author reads them: by file, then line, then column; the
// findings about a whole file before those at its lines.
void SortDiagnostics(std::vector<Diagnostic>& diagnostics);

}  // namespace tategaki
