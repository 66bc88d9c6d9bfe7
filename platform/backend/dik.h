// Keys as the engine names them: DirectInput keyboard scan codes.
#pragma once

#include <optional>
#include <string_view>

namespace tategaki {

namespace dik {
inline constexpr int kEscape = 0x01, kReturn = 0x1C, kLeftControl = 0x1D, kLeftShift = 0x2A,
                     kRightShift = 0x36, kSpace = 0x39, kCapsLock = 0x3A, kKana = 0x70,
                     kKanji = 0x94, kNumpadEnter = 0x9C, kRightControl = 0x9D, kUp = 0xC8,
                     kLeft = 0xCB, kRight = 0xCD, kDown = 0xD0;
}  // namespace dik

// The code of a DirectInput key name without "DIK_" ("RETURN", "LSHIFT",
// "A", "F11" ...), or of a decimal code 0-255.
std::optional<int> KeyCodeFromName(std::string_view name);

}  // namespace tategaki
