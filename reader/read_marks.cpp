/*
 * Keeps the places already read, in memory and in a text file with one line a mark. Open loads the
 * file and drops lines that no longer hold; MarkRead adds a mark to memory and appends its line.
 * Open has to come first, since it sets the path without which Append returns false. ReadMarkLine
 * and ParseReadMarkLine are the two ends of one format and must change together. A rewrite puts a
 * new file in the old one's place, so Append checks under the lock that its descriptor still
 * belongs to the current file.
 */
#include "reader/read_marks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/files/file_write.h"

namespace tategaki {
namespace {

// Open compares the first line with this text exactly, and Append writes it at the top of an empty
// file.
constexpr std::string_view kHeader = "tategaki read marks 1";

// Two instances of one game share the file: one may rewrite it (replacing
// it by a new file) while the other appends. Both hold this lock, on a file
// beside it that is never replaced, around a rewrite and an append.
class MarksLock {
 public:
  explicit MarksLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) {
      // A signal can interrupt the wait for the lock; only then is it tried again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~MarksLock() {
    // Closing the descriptor gives up the lock. Each MarksLock opens the file anew, so a second
    // one taken while the first is held would wait for it forever, even in the same thread.
    if (fd_ >= 0) ::close(fd_);
  }
  MarksLock(const MarksLock&) = delete;
  MarksLock& operator=(const MarksLock&) = delete;

 private:
  int fd_;
};

// Whether `fd` is still the file `path` names (not one replaced since).
bool StillNamed(int fd, const std::string& path) {
  // Inode and device together identify a file, whatever its name. When nothing bears the name any
  // more, stat fails and the answer is false, so that Append opens the path again.
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
         open.st_dev == named.st_dev;
}

// A script name must stay one word on one line: spaces, control bytes, bytes from 0x7F up and the
// percent sign itself become %XX. "a b%" is written as "a%20b%25".
std::string EscapeScript(const std::string& script) {
  std::string out;
  for (unsigned char c : script) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::optional<std::string> UnescapeScript(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must be there: "%4" at the end of the text makes the whole name invalid.
    if (i + 2 >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (size_t j = i + 1; j <= i + 2; ++j) {
      const char h = text[j];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= static_cast<unsigned>(h - '0');
      else if (h >= 'A' && h <= 'F') value |= static_cast<unsigned>(h - 'A' + 10);
      else if (h >= 'a' && h <= 'f') value |= static_cast<unsigned>(h - 'a' + 10);
      else return std::nullopt;
    }
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

// Three words: the digest as 16 lower-case hex digits with leading zeros, the escaped script, and
// the mark letter joined to the cell. Digest 0x1f, script "a b", mark p and cell 12 give
// "000000000000001f a%20b p12".
std::string PlaceText(const WaitPlace& place) {
  char digest[20];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(place.digest));
  return std::string(digest) + " " + EscapeScript(place.script) + " " + place.mark + std::to_string(place.cell);
}

// Runs of spaces count as one separator. The words are views into `line` and last only as long as
// its text does.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<WaitPlace> ParsePlace(std::string_view digest, std::string_view script, std::string_view mark) {
  // The digest has its full 16 digits, and the mark is a letter with at least one digit after it.
  if (digest.size() != 16 || mark.size() < 2) return std::nullopt;
  WaitPlace place;
  for (char h : digest) {
    place.digest <<= 4;
    if (h >= '0' && h <= '9') place.digest |= static_cast<uint64_t>(h - '0');
    else if (h >= 'a' && h <= 'f') place.digest |= static_cast<uint64_t>(h - 'a' + 10);
    else return std::nullopt;
  }
  const auto name = UnescapeScript(script);
  if (!name || name->empty()) return std::nullopt;
  place.script = *name;
  place.mark = mark[0];
  if (place.mark != 'c' && place.mark != 'p' && place.mark != 'e') return std::nullopt;
  int64_t cell = 0;
  for (char d : mark.substr(1)) {
    if (d < '0' || d > '9') return std::nullopt;
    cell = cell * 10 + (d - '0');
    // Checked after every digit, so the 64-bit sum cannot overflow however long the number is:
    // 2147483647 passes and 2147483648 is refused.
    if (cell > INT32_MAX) return std::nullopt;
  }
  place.cell = static_cast<int32_t>(cell);
  return place;
}

}  // namespace

// This is 64-bit FNV-1a: the byte is mixed in first, then multiplied. The marks on disk hold such
// digests, so another calculation would no longer agree with those already written.
uint64_t ScriptDigest(std::span<const uint8_t> bytes) {
  uint64_t digest = 14695981039346656037ull;
  for (uint8_t b : bytes) {
    digest ^= b;
    digest *= 1099511628211ull;
  }
  return digest;
}

std::string ReadMarkLine(const WaitPlace& place, const std::optional<WaitPlace>& before) {
  std::string line = "r " + PlaceText(place);
  if (before) line += " " + PlaceText(*before);
  return line + "\n";
}

std::optional<std::pair<WaitPlace, std::optional<WaitPlace>>> ParseReadMarkLine(std::string_view line) {
  const auto words = Words(line);
  // The letter r and one place make 4 words; a second place, the one before it, makes 7.
  if ((words.size() != 4 && words.size() != 7) || words[0] != "r") return std::nullopt;
  auto place = ParsePlace(words[1], words[2], words[3]);
  if (!place) return std::nullopt;
  std::optional<WaitPlace> before;
  if (words.size() == 7) {
    before = ParsePlace(words[4], words[5], words[6]);
    // A damaged second place spoils the whole line; the first is not kept alone.
    if (!before) return std::nullopt;
  }
  return std::make_pair(*place, before);
}

ReadMarks::~ReadMarks() {
  if (fd_ >= 0) ::close(fd_);
}

void ReadMarks::Remember(const WaitPlace& place, const std::optional<WaitPlace>& before) {
  read_.insert(place);
  // Only `place` counts as read here, not `before`. A place has one follower, so a later mark with
  // the same `before` replaces the earlier one.
  if (before) after_[*before] = place;
}

std::optional<WaitPlace> ReadMarks::ReadAfter(const WaitPlace& place) const {
  const auto found = after_.find(place);
  if (found == after_.end() || !IsRead(found->second)) return std::nullopt;
  return found->second;
}

void ReadMarks::Open(const std::string& path,
                     const std::function<std::optional<uint64_t>(const std::string& script)>& currentDigest) {
  // Set even when there is no file yet, so that the first Append can create it.
  path_ = path;
  if (::access(path.c_str(), F_OK) != 0) return;
  // Held until the function returns, so no other instance can append between the reading and the
  // rewrite, where its line would be lost.
  const MarksLock lock(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  std::map<std::string, std::optional<uint64_t>> digests;
  auto current = [&](const WaitPlace& place) {
    auto found = digests.find(place.script);
    // The digest of each script is asked for once and kept, a missing answer included, however
    // many lines name that script.
    if (found == digests.end()) found = digests.emplace(place.script, currentDigest(place.script)).first;
    // A mark is dropped only when the script's digest is known and differs; without a digest to
    // compare, it stays.
    return !found->second || *found->second == place.digest;
  };
  bool rewrite = false;
  std::string kept = std::string(kHeader) + "\n";
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      rewrite = true;  // a line cut short: never finished, never recorded
      break;
    }
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (first) {
      first = false;
      if (line == kHeader) continue;
      // A first line that is not the header is still tried as a mark below, and the rewrite puts
      // the header in.
      rewrite = true;
    }
    const auto parsed = ParseReadMarkLine(line);
    if (!parsed || !current(parsed->first) || (parsed->second && !current(*parsed->second))) {
      rewrite = true;
      continue;
    }
    Remember(parsed->first, parsed->second);
    kept += std::string(line) + "\n";
  }
  // The file is left alone when every line was good. Otherwise it is replaced by the header and
  // the kept lines, in their old order.
  if (rewrite) WriteFileReplacing(path, std::vector<uint8_t>(kept.begin(), kept.end()));
}

bool ReadMarks::Append(const std::string& line) {
  if (path_.empty()) return false;
  const size_t slash = path_.rfind('/');
  // Comes before the lock, whose own file lies in the same directory and could not be created
  // without it.
  if (fd_ < 0 && slash != std::string::npos && slash > 0) MakeDirectories(path_.substr(0, slash));
  const MarksLock lock(path_);
  // Another instance rewrote the file: append to the new one.
  if (fd_ >= 0 && !StillNamed(fd_, path_)) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    // An end at offset 0 means a new or empty file, which needs the header first. The lock keeps
    // two instances from both finding it empty.
    if (::lseek(fd_, 0, SEEK_END) == 0) {
      const std::string header = std::string(kHeader) + "\n";
      if (::write(fd_, header.data(), header.size()) != static_cast<ssize_t>(header.size())) return false;
    }
  }
  // One write of the whole line: a crash leaves it whole or cut short,
  // and a line cut short is dropped when the file is next read.
  if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  // The mark counts as saved only when the data has reached the disk and KeepWrites agrees.
  return ::fdatasync(fd_) == 0 && KeepWrites();
}

bool ReadMarks::MarkRead(const WaitPlace& place, const std::optional<WaitPlace>& before) {
  // A place already read still gets a new line when it is reached from a `before` not yet linked
  // to it, since ReadAfter depends on that link.
  const bool known = IsRead(place) && (!before || (after_.count(*before) != 0 && after_.at(*before) == place));
  if (known) return true;
  // Memory comes first, so the mark holds for this run even when the file cannot be written.
  Remember(place, before);
  return Append(ReadMarkLine(place, before));
}

}  // namespace tategaki
