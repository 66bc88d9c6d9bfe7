/*
 * Turns the two settings into text and back, one number to a line. The default settings become
 * "1\r\n0\r\n", and on reading DecimalValue stops at the first character after the digits.
 */
#include "engine/settings_file.h"

#include <vector>

#include "engine/engine_state.h"
#include "engine/startup.h"
#include "platform/files/file_write.h"

namespace tategaki {

std::optional<Settings> ReadSettingsFile(FileReader& files) {
  const int handle = files.Open(kSettingsFile);
  if (handle <= 0) return std::nullopt;
  // Zero-filled, so that an empty file leaves an empty string for DecimalValue and both settings
  // read as 0.
  char line[kNameSize] = {};
  Settings settings;
  files.ReadLine(line, sizeof line, handle);
  settings.textSpeed = DecimalValue(line);
  files.ReadLine(line, sizeof line, handle);
  settings.skipLineWait = DecimalValue(line);
  files.Close(handle);
  return settings;
}

std::string SettingsText(const Settings& settings) {
  return std::to_string(settings.textSpeed) + "\r\n" + std::to_string(settings.skipLineWait) + "\r\n";
}

bool WriteSettingsFile(FileReader& files, const Settings& settings) {
  const std::string text = SettingsText(settings);
  return WriteFileReplacing(files.WritablePath(kSettingsFile), std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace tategaki
