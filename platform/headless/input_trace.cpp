/*
 * Turns a text trace into a list of input events, one line at a time. ParseInputTrace cuts off the
 * comment, splits the rest into words and checks the time, then picks the event by its verb and
 * number of arguments and fills the fields that kind uses. Integer and Fraction accept a word only
 * if all of it is a number. The first line that does not fit throws, so a caller gets the whole
 * trace or nothing.
 */
#include "platform/headless/input_trace.h"

#include <algorithm>
#include <charconv>

#include "platform/backend/dik.h"
#include "platform/backend/pad_mapping.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

// The words are views into the caller's text and last only as long as it does. A carriage return
// counts as a blank, so traces with Windows line ends read the same.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // Blanks at the end of a line leave an empty word, which is dropped.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A fraction from 0 to 1 written as digits with an optional decimal
// point ("0", "1", "0.25", "1.0", ".5"), read without the locale (and
// without floating-point from_chars, which not every C++ library has).
bool Fraction(std::string_view word, double& value) {
  const size_t point = word.find('.');
  const std::string_view whole = word.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? std::string_view{} : word.substr(point + 1);
  auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // One side of the point may be empty but not both: "5." and ".5" have a valid form, "." has not.
  // Nine digits a side keep both numbers exact in a double.
  if (whole.size() + part.size() == 0 || whole.size() > 9 || part.size() > 9 || !digits(whole) || !digits(part)) {
    return false;
  }
  uint64_t integer = 0, fraction = 0, scale = 1;
  for (char c : whole) integer = integer * 10 + static_cast<uint64_t>(c - '0');
  // For "0.25" this ends with fraction 25 and scale 100.
  for (char c : part) fraction = fraction * 10 + static_cast<uint64_t>(c - '0'), scale *= 10;
  value = static_cast<double>(integer) + static_cast<double>(fraction) / static_cast<double>(scale);
  // No lower bound is needed, since a minus sign has already failed the digit test. The value is
  // set even when it is refused.
  return value <= 1;
}

bool Integer(std::string_view word, int64_t& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" is caught only by the end
  // test. A number too large for 64 bits comes back as an error.
  return error == std::errc() && end == word.data() + word.size();
}

}  // namespace

std::vector<InputEvent> ParseInputTrace(std::string_view text) {
  std::vector<InputEvent> events;
  int lineNumber = 0;
  int64_t lastTime = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so messages give the line's place in the
    // file.
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line break leaves the text empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = Words(line);
    if (words.empty()) continue;
    // Always throws, so the code after a failed check may rely on that check.
    auto fail = [&](const std::string& why) {
      throw TraceError(Format(_("input trace line %d: %s: %s"), lineNumber, why, std::string(line)));
    };
    InputEvent event;
    if (!Integer(words[0], event.timeMs) || event.timeMs < 0) fail(_("a time in milliseconds must come first"));
    // Equal times are allowed and keep the order of the file. The back end needs this order, as it
    // stops at the first event not yet due.
    if (event.timeMs < lastTime) fail(_("times must not go backwards"));
    lastTime = event.timeMs;
    if (words.size() < 2) fail(_("an event must follow the time"));
    const std::string_view verb = words[1];
    // Must follow the size check, or the unsigned subtraction would wrap.
    const size_t arguments = words.size() - 2;
    // One bit a button, so the back end can set and clear each without touching the others.
    auto button = [&](std::string_view name) {
      if (name == "left") return 1;
      if (name == "right") return 2;
      if (name == "middle") return 4;
      fail(_("a button is left, right or middle"));
      return 0;
    };
    int64_t x = 0, y = 0;
    // The count is tested before any argument is read. A word that is not a number fails the
    // condition too and ends in the general error at the bottom.
    if (verb == "move" && arguments == 2 && Integer(words[2], x) && Integer(words[3], y)) {
      event.kind = InputEvent::Kind::kMove;
      event.a = static_cast<int>(x), event.b = static_cast<int>(y);
    } else if ((verb == "down" || verb == "up") && arguments == 1) {
      event.kind = verb == "down" ? InputEvent::Kind::kButtonDown : InputEvent::Kind::kButtonUp;
      event.a = button(words[2]);
    } else if (verb == "key" && arguments == 2 && (words[3] == "down" || words[3] == "up")) {
      const auto code = KeyCodeFromName(words[2]);
      // The form has already matched here, so the message can name the exact trouble; the lookup
      // result is used only after this check.
      if (!code) fail(_("no such key"));
      event.kind = words[3] == "down" ? InputEvent::Kind::kKeyDown : InputEvent::Kind::kKeyUp;
      event.a = *code;
    } else if ((verb == "wheel" || verb == "wheelraw") && arguments == 1 && Integer(words[2], x) &&
               x > -1000000 && x < 1000000) {
      event.kind = InputEvent::Kind::kWheelRaw;
      // "wheel -4" becomes -480 raw units. The bounds above keep the product below 120 million,
      // well within an int.
      event.a = static_cast<int>(verb == "wheel" ? x * 120 : x);
    } else if (verb == "focus" && arguments == 1 && (words[2] == "lost" || words[2] == "gained")) {
      event.kind = InputEvent::Kind::kFocus;
      event.a = words[2] == "gained" ? 1 : 0;
    } else if (verb == "pad" && arguments == 2 && (words[3] == "down" || words[3] == "up")) {
      const auto padButton = PadButtonFromName(words[2]);
      if (!padButton) fail(_("no such controller button"));
      event.kind = InputEvent::Kind::kPad;
      event.a = static_cast<int>(*padButton);
      event.b = words[3] == "down" ? 1 : 0;
    } else if (verb == "axis" && arguments == 2) {
      const auto axis = PadAxisFromName(words[2]);
      if (!axis) fail(_("no such controller axis"));
      if (!Integer(words[3], x) || x < -32768 || x > 32767) fail(_("an axis goes from -32768 to 32767"));
      event.kind = InputEvent::Kind::kAxis;
      event.a = static_cast<int>(*axis);
      event.b = static_cast<int>(x);
    } else if (verb == "touch" && arguments == 4 &&
               (words[2] == "down" || words[2] == "move" || words[2] == "up")) {
      if (!Integer(words[3], x) || x < 0 || x > 1000000) fail(_("a finger is a number"));
      // Both numbers go straight into the event, which is dropped with the exception if either is
      // refused.
      if (!Fraction(words[4], event.x) || !Fraction(words[5], event.y)) fail(_("a touch is from 0 to 1 across"));
      event.kind = InputEvent::Kind::kTouch;
      event.a = static_cast<int>(words[2] == "down" ? TouchPhase::kDown
                                 : words[2] == "move" ? TouchPhase::kMove
                                                      : TouchPhase::kUp);
      event.b = static_cast<int>(x);
    } else if (verb == "close" && arguments == 0) {
      event.kind = InputEvent::Kind::kClose;
    } else {
      fail(_("unknown event or wrong arguments"));
    }
    events.push_back(event);
  }
  return events;
}

}  // namespace tategaki
