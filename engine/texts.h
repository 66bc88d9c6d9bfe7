// The engine's own texts, in Shift-JIS as it draws them.
#pragma once

namespace tategaki::texts {

inline constexpr const char* kFileOpenFailed =    // ファイルオープン失敗
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x8e\xb8\x94\x73";
inline constexpr const char* kFileOpenSucceeded =  // ファイルオープン成功
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x90\xac\x8c\xf7";
inline constexpr const char* kFileSizeFormat =    // ファイルサイズ%d
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x54\x83\x43\x83\x59%d";
inline constexpr const char* kCaption =           // かざぐるま　体験版
    "\x82\xa9\x82\xb4\x82\xae\x82\xe9\x82\xdc\x81\x40\x91\xcc\x8c\xb1\x94\xc5";
inline constexpr const char* kComma = "\x81\x41";  // 、

}  // namespace tategaki::texts
