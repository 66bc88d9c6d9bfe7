// A font file mapped into memory once for the whole process, however many
// faces of it are open: FreeType, given a path, maps the whole file again
// for every face (each font size, each thread's own faces), and each
// mapping counts in the resident size (in a browser page, each is a copy).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tategaki {

class FontFile {
 public:
  // The file at `path`, mapped at its first use and kept while a face uses
  // it; nullptr when it cannot be opened, is empty or cannot be mapped.
  static std::shared_ptr<const FontFile> Open(const std::string& path);

  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;
  ~FontFile();

  const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
  size_t size() const { return size_; }

 private:
  FontFile(void* data, size_t size) : data_(data), size_(size) {}
  void* data_;
  size_t size_;
};

}  // namespace tategaki
