// Random-access bytes behind an archive: a file on disk, or memory (tests and
// the fuzzer hand archives over as bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tategaki {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Fills `out` from `offset`; false unless every byte could be read.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override;

 private:
  std::vector<uint8_t> bytes_;
};

// The bytes [offset, offset + size) of another source, which it keeps; a
// slice reaching past the source's end is cut at that end.
class SliceByteSource final : public ByteSource {
 public:
  SliceByteSource(std::unique_ptr<ByteSource> inner, uint64_t offset, uint64_t size);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override;

 private:
  std::unique_ptr<ByteSource> inner_;
  uint64_t offset_, size_;
};

class FileByteSource final : public ByteSource {
 public:
  // nullptr when `path` is not a regular file that can be read.
  static std::unique_ptr<FileByteSource> Open(const std::string& path);
  ~FileByteSource() override;
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override;

 private:
  FileByteSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  uint64_t size_;
};

// Opens a regular file read-only; -1 for a missing file or a directory.
// `size` receives its length.
int OpenRegularFile(const std::string& path, uint64_t& size);
// pread until `out` is full; false on a short read or an error.
bool ReadFully(int fd, uint64_t offset, std::span<uint8_t> out);

}  // namespace tategaki
