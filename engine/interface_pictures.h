// The interface pictures every game carries in "data/system/": loaded at
// start-up, except the three the confirmation dialog and the slot screens
// load when they open.
#pragma once

#include <array>

namespace tategaki::pictures {

// Gives the engine one compile-time path for each interface picture and gathers the same paths in
// kAll. Startup passes them one by one to LoadPicture, all but the last three, and keeps the
// returned handles in the engine state. The paths are string literals, valid for the whole run and
// shared by every source that includes the header.
inline constexpr const char* kHistoryBack = "data/system/his_2_back.png";
inline constexpr const char* kFadeMask = "data/system/fademask.png";
inline constexpr const char* kFillBlack = "data/system/fill_black.png";
inline constexpr const char* kMenuSpeed = "data/system/system_speed.png";
// Startup draws this one into FrameScreen and deletes the image at once, so no handle to it is
// kept.
inline constexpr const char* kFrame = "data/system/frame_nomal.png";
inline constexpr const char* kMenuStrip = "data/system/system_left.png";
inline constexpr const char* kTextBack = "data/system/text_back.png";
inline constexpr const char* kTextBackTop = "data/system/text_back_top.png";
inline constexpr const char* kTextBackBottom = "data/system/text_back_bottom.png";
inline constexpr const char* kTextBackBottom2 = "data/system/text_back_bottom_2.png";
inline constexpr const char* kKakko1 = "data/system/z_ch_kakko01.png";
inline constexpr const char* kKakko2 = "data/system/z_ch_kakko02.png";
inline constexpr const char* kKakko3 = "data/system/z_ch_kakko03.png";
inline constexpr const char* kKakko4 = "data/system/z_ch_kakko04.png";
inline constexpr const char* kKakko5 = "data/system/z_ch_kakko05.png";
inline constexpr const char* kKakko6 = "data/system/z_ch_kakko06.png";
inline constexpr const char* kChoOn = "data/system/z_ch_cho_on.png";
inline constexpr const char* kChoNyo = "data/system/z_ch_cho_nyo.png";
inline constexpr const char* kDash = "data/system/z_ch_dash.png";
inline constexpr const char* kDash2 = "data/system/z_ch_dash2.png";
inline constexpr const char* kReader = "data/system/z_ch_reader.png";
inline constexpr const char* kYesNoDialog = "data/system/yes_no_dialog.png";
inline constexpr const char* kLoadMenu = "data/system/load_menu.png";
inline constexpr const char* kSaveMenu = "data/system/save_menu.png";

// Element type and length are deduced from the list: const char* and 24 entries here. A new
// picture needs both its own constant and an entry here, since the compiler does not report one
// left out.
inline constexpr std::array kAll = {
    kHistoryBack, kFadeMask, kFillBlack, kMenuSpeed, kFrame, kMenuStrip, kTextBack, kTextBackTop,
    kTextBackBottom, kTextBackBottom2, kKakko1, kKakko2, kKakko3, kKakko4, kKakko5, kKakko6,
    kChoOn, kChoNyo, kDash, kDash2, kReader, kYesNoDialog, kLoadMenu, kSaveMenu};

}  // namespace tategaki::pictures
