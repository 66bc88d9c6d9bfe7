// Writes the C library's code page 932 table as C++ arrays, for the browser
// build: its C library has no converter for the code page, and the page
// must read the story's text exactly as the desktop build does.
#include <cstdio>
#include <string>

#include "platform/files/cp932.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "Usage: tategaki-cp932-table-gen FILE\n"
                 "Writes the code page 932 table of this machine's C library to FILE as C++\n"
                 "arrays, for the browser build.\n");
    return argc == 2 ? 0 : 2;
  }
  std::string out = "// Made by tategaki-cp932-table-gen from the C library's converter.\n";
  out += "constexpr char32_t kCp932Singles[256] = {";
  for (int b = 0; b < 256; ++b) out += std::to_string(static_cast<uint32_t>(tategaki::Cp932ToUnicode(static_cast<uint8_t>(b)))) + ",";
  // Lead bytes 0x81 to 0xFC, trail bytes 0x40 to 0xFC.
  out += "};\nconstexpr char32_t kCp932Pairs[0xFC - 0x81 + 1][0xFC - 0x40 + 1] = {\n";
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    out += "{";
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      out += std::to_string(static_cast<uint32_t>(tategaki::Cp932ToUnicode(static_cast<uint8_t>(lead), trail))) + ",";
    }
    out += "},\n";
  }
  out += "};\n";
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "tategaki-cp932-table-gen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
