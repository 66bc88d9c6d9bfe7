// A string as a JSON string literal: quotes and backslashes escaped,
// control characters as \u00XX, UTF-8 passed as it is.
#pragma once

#include <string>

namespace tategaki {

std::string JsonString(const std::string& text);

}  // namespace tategaki
