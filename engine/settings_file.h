// "config.txt": the text speed on line 1 and the ▲ setting on line 2, each a
// decimal number ended by CR LF. Start-up reads both lines, the system menu
// line 1 when it opens, and the menu writes both when it closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_reader.h"

namespace tategaki {

inline constexpr const char* kSettingsFile = "config.txt";

struct Settings {
  int32_t textSpeed = 1;
  int32_t skipLineWait = 0;
  bool operator==(const Settings&) const = default;
};

// The two lines as read through `files`; nothing when the file does not
// open. A line that is not a number reads as 0, and with only one line
// both settings take its value (the second read finds the end of the file
// and leaves the buffer as it was).
std::optional<Settings> ReadSettingsFile(FileReader& files);

// The file's text for `settings`, and writing it in place of the old file
// (false when it cannot be written; the old file is then left whole).
std::string SettingsText(const Settings& settings);
bool WriteSettingsFile(FileReader& files, const Settings& settings);

}  // namespace tategaki
