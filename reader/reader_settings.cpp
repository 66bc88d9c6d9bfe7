/*
 * Turns the reader's settings.ini into a ReaderSettings and works out where that file and the
 * user's pictures folder lie. Parsing never fails as a whole: a line that cannot be used is
 * reported with its number, if the caller passed a list, and the setting keeps the value it had.
 * The paths come from the environment at each call, and an empty string means that no place could
 * be found.
 */
#include "reader/reader_settings.h"
#include "platform/messages/messages.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tategaki {
namespace {

// Carriage returns go too, so a file with CRLF line ends reads the same as one with LF.
std::string Trim(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return std::string(text.substr(start, end - start));
}

// An unset variable reads as an empty one, as a std::string must not be built from a null pointer.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string ConfigHome() {
  const std::string config = Environment("XDG_CONFIG_HOME");
  // A relative path is passed over for the one under HOME, which must be absolute as well.
  if (!config.empty() && config[0] == '/') return config;
  const std::string home = Environment("HOME");
  return home.empty() || home[0] != '/' ? "" : home + "/.config";
}

std::optional<int> Milliseconds(const std::string& value) {
  // Seven digits at most, so the largest result, 9999999, fits an int and the sum below cannot
  // overflow.
  if (value.empty() || value.size() > 7) return std::nullopt;
  int ms = 0;
  for (char d : value) {
    if (d < '0' || d > '9') return std::nullopt;
    ms = ms * 10 + (d - '0');
  }
  return ms;
}

std::optional<bool> YesNo(const std::string& value) {
  if (value == "yes" || value == "on" || value == "true" || value == "1") return true;
  if (value == "no" || value == "off" || value == "false" || value == "0") return false;
  return std::nullopt;
}

}  // namespace

ReaderSettings ParseReaderSettings(std::string_view text, std::vector<std::string>* problems) {
  ReaderSettings settings;
  std::string section;
  int number = 0;
  size_t start = 0;
  // With <= a last line without a newline is still read; start then becomes size + 1, which ends
  // the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    ++number;
    // The cut is made anywhere in the line, so a value ends at its first # or ; too.
    if (const size_t hash = line.find_first_of("#;"); hash != std::string::npos) line.resize(hash);
    line = Trim(line);
    if (line.empty()) continue;
    auto problem = [&](const std::string& what) {
      if (problems) problems->push_back(Format(_("settings.ini:%d: %s"), number, what));
    };
    // A lone "[" fails the second test, so the size is at least 2 here and the subtraction cannot
    // wrap.
    if (line.front() == '[' && line.back() == ']') {
      section = Trim(std::string_view(line).substr(1, line.size() - 2));
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      problem(_("not a \"key = value\" line"));
      continue;
    }
    // A key above the first section gets an empty section name, as in ".start", and so ends up
    // reported as unknown.
    const std::string key = section + "." + Trim(std::string_view(line).substr(0, equals));
    const std::string value = Trim(std::string_view(line).substr(equals + 1));
    if (key == "auto.base_ms" || key == "auto.per_character_ms") {
      const auto ms = Milliseconds(value);
      if (!ms) {
        problem(Format(_("%s takes a whole number of milliseconds"), key));
      } else {
        (key == "auto.base_ms" ? settings.autoBaseMs : settings.autoPerCharacterMs) = *ms;
      }
    } else if (key == "auto.start") {
      const auto on = YesNo(value);
      if (!on) {
        problem(Format(_("%s takes yes or no"), key));
      } else {
        // When a key comes twice, the later valid value wins.
        settings.autoOnStart = *on;
      }
    } else if (key == "screenshots.folder") {
      settings.screenshotFolder = value;
    } else {
      problem(Format(_("unknown setting %s"), key));
    }
  }
  return settings;
}

std::string ReaderSettingsPath() {
  const std::string config = ConfigHome();
  return config.empty() ? "" : config + "/tategaki/settings.ini";
}

ReaderSettings ReadReaderSettings(const std::string& path, std::vector<std::string>* problems) {
  std::ifstream in(path, std::ios::binary);
  // A file that is missing or cannot be opened gives the defaults and reports no problem.
  if (path.empty() || !in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return ParseReaderSettings(text.str(), problems);
}

std::string PicturesFolder() {
  const std::string home = Environment("HOME");
  const std::string config = ConfigHome();
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      line = Trim(line);
      constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
      // Lines that give no usable path are passed over, and the first that does wins.
      if (!line.starts_with(kKey)) continue;
      std::string value = Trim(std::string_view(line).substr(kKey.size()));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // The format allows "$HOME/..." or an absolute path, nothing else.
      if (value.starts_with("$HOME")) {
        if (home.empty()) continue;
        // Drops the five characters of $HOME and keeps the slash: "$HOME/Art" with HOME=/home/u
        // gives /home/u/Art.
        value = home + value.substr(5);
      }
      while (value.size() > 1 && value.back() == '/') value.pop_back();
      // A folder equal to the home folder means the pictures folder is
      // switched off: xdg-user-dir then names the home folder itself.
      if (!value.empty() && value[0] == '/') return value;
    }
  }
  return home.empty() ? "" : home + "/Pictures";
}

}  // namespace tategaki
