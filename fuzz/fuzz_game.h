// What the whole-engine fuzz targets share: a small game folder made once
// per process, with the demo novel's pictures, sounds and interface
// pictures beside a script of the target's choosing, and input events read
// from fuzz bytes, so that every input is a valid trace.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/draw/picture_cache.h"
#include "platform/headless/headless_backend.h"

namespace tategaki::fuzz {

inline void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A fresh folder holding the demo's data/ (linked, never written) without
// its first script, which the target writes; removed when the process ends.
inline const std::string& GameDirectory() {
  struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/tategaki-fuzz-XXXXXX";
      if (::mkdtemp(pattern) == nullptr) std::abort();
      path = pattern;
      std::filesystem::create_directories(path + "/data");
      const std::filesystem::path demo = TATEGAKI_DEMO_GAME "/data";
      if (!std::filesystem::is_directory(demo)) return;
      for (const auto& entry : std::filesystem::directory_iterator(demo)) {
        if (entry.path().filename() == "000_0001.txt") continue;
        std::filesystem::create_symlink(entry.path(), path + "/data/" + entry.path().filename().string());
      }
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

// At most `limit` events, three bytes each: what happens (a move, a button
// or key pressed or let go, a wheel turn, the focus, a game controller's
// button or axis, a finger), two values, and the time since the event
// before (16 to 143 ms). Every virtual frame costs, so the runs are kept a
// few seconds long.
inline std::vector<InputEvent> EventsFromBytes(std::span<const uint8_t> bytes, size_t limit = 16) {
  std::vector<InputEvent> events;
  int64_t time = 0;
  for (size_t i = 0; i + 3 <= bytes.size() && events.size() < limit; i += 3) {
    const uint8_t what = bytes[i], a = bytes[i + 1], b = bytes[i + 2];
    time += 16 + b / 2;
    InputEvent event;
    event.timeMs = time;
    switch (what % 10) {
      case 0: event.kind = InputEvent::Kind::kMove, event.a = a * 800 / 256, event.b = b * 600 / 256; break;
      case 1: event.kind = InputEvent::Kind::kButtonDown, event.a = 1 << (a % 3); break;
      case 2: event.kind = InputEvent::Kind::kButtonUp, event.a = 1 << (a % 3); break;
      case 3: event.kind = InputEvent::Kind::kKeyDown, event.a = a; break;
      case 4: event.kind = InputEvent::Kind::kKeyUp, event.a = a; break;
      case 5: event.kind = InputEvent::Kind::kWheelRaw, event.a = static_cast<int8_t>(a) * 30; break;
      case 6: event.kind = InputEvent::Kind::kFocus, event.a = a & 1; break;
      case 7: event.kind = InputEvent::Kind::kPad, event.a = a % 21, event.b = b & 1; break;
      case 8: event.kind = InputEvent::Kind::kAxis, event.a = a % 6, event.b = (b - 128) * 256; break;
      default:
        event.kind = InputEvent::Kind::kTouch, event.a = a % 3, event.b = (a / 3) % 3;
        event.x = b / 255.0, event.y = (a * 7 % 256) / 255.0;
        break;
    }
    events.push_back(event);
  }
  return events;
}

// Plays the game in `directory` headless with `events`; the close box is
// pressed a little after the last of them, so every run ends.
inline void PlayHeadless(const std::string& directory, std::vector<InputEvent> events) {
  // Every run starts the engine again: its interface pictures are decoded
  // once for the whole campaign.
  PictureCache::Shared().SetBudget(16u << 20);
  HeadlessOptions options;
  options.events = std::move(events);
  options.quietMs = 500;
  options.graceMs = 500;  // the menu and the slot screens ignore the close box
  // The work ahead is done at each wait, not whenever its thread gets to
  // it, so that an input covers the same code every time it runs.
  options.readerTakesTime = true;
  HeadlessBackend backend(options);
  Kit kit(backend, directory);
  Engine engine(kit, backend);
  RunEngine(engine);
}

}  // namespace tategaki::fuzz
