// The commands a script can hold, as tables: for tools that read scripts
// without running them (the checker), and for the tests that hold the
// dispatch to them.
#pragma once

#include <array>
#include <string_view>

namespace tategaki {

enum class CommandKind { kPicture, kOverlay, kSound, kScript, kNamed };

struct CommandExtension {
  std::string_view extension;      // as written in the command
  std::string_view fileExtension;  // of the file it opens; empty for none
  CommandKind kind;
  bool testsBgmPrefix;             // a "BGM_" name goes to the music channel
};

inline constexpr std::array<CommandExtension, 15> kCommandExtensions = {{
    {"jpg", "jpg", CommandKind::kPicture, false},
    {"jp1", "jpg", CommandKind::kPicture, false},
    {"jp2", "jpg", CommandKind::kPicture, false},
    {"jp3", "jpg", CommandKind::kPicture, false},
    {"jpa", "png", CommandKind::kOverlay, false},
    {"jp4", "jpg", CommandKind::kPicture, false},
    {"wav", "wav", CommandKind::kSound, true},
    {"wa2", "wav", CommandKind::kSound, true},
    {"wa3", "wav", CommandKind::kSound, false},
    {"wa4", "wav", CommandKind::kSound, false},
    {"mp3", "mp3", CommandKind::kSound, true},
    {"mp2", "mp3", CommandKind::kSound, true},
    {"mp4", "mp3", CommandKind::kSound, false},
    {"txt", "txt", CommandKind::kScript, false},
    {"com", "", CommandKind::kNamed, false},
}};

inline constexpr std::array<std::string_view, 19> kNamedCommands = {
    "txtwrite", "BGMvol_d", "BGMvol_u", "frame_on", "frame_of", "fill_blk", "curtain1",
    "white_01", "white_02", "bright_d", "bright_u", "black_01", "black_02", "bgm_stop",
    "bgm_fade", "sou_stop", "sou_fade", "tback_on", "tback_of"};

inline constexpr std::string_view kMusicPrefix = "BGM_";

}  // namespace tategaki
