#pragma once
// Bounded reading of a disc image's file: the tags inside a sound file, or
// a cue sheet. Tags are written by whatever made the file, so every length
// in them is outside input: a read
// past the end of the file, or longer than its caller allows, is refused
// with the file's name rather than attempted.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace drives {

class TagReader {
 public:
  // Throws DriveError BadImage when the file cannot be opened or is not a
  // plain file.
  explicit TagReader(const std::string& path);
  ~TagReader();
  TagReader(const TagReader&) = delete;
  TagReader& operator=(const TagReader&) = delete;

  const std::string& Path() const { return path_; }
  long long Size() const { return size_; }
  // Exactly `length` bytes from `offset`. Throws DriveError BadImage naming
  // `what` when they are not all inside the file or `length` > `limit`.
  std::string Read(long long offset, long long length, const std::string& what, long long limit = 1 << 20) const;
  // Up to `length` bytes from `offset`: fewer at the end of the file.
  std::string ReadUpTo(long long offset, long long length) const;
  // Throws DriveError BadImage: "bad disc image: '<path>' <what>".
  [[noreturn]] void Refuse(const std::string& what) const;

 private:
  std::string path_;
  int fd_ = -1;
  long long size_ = 0;
};

// Integers as tags store them, from `bytes` at `at` (the caller has checked
// that they are there).
std::uint64_t BigEndian(std::string_view bytes, std::size_t at, int width);
std::uint64_t LittleEndian(std::string_view bytes, std::size_t at, int width);

// Fields taken in turn from a block read whole; a field that runs past the
// block's end refuses the file, naming the block.
class FieldCursor {
 public:
  FieldCursor(std::string_view bytes, const TagReader& file, std::string block)
      : bytes_(bytes), file_(file), block_(std::move(block)) {}

  std::uint64_t Big(int width) { return BigEndian(Take(static_cast<std::size_t>(width)), 0, width); }
  std::uint64_t Little(int width) { return LittleEndian(Take(static_cast<std::size_t>(width)), 0, width); }
  std::string_view Take(std::size_t length);
  std::size_t Left() const { return bytes_.size() - at_; }
  [[noreturn]] void Refuse(const std::string& what) const { file_.Refuse("has a damaged " + block_ + ": " + what); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  const TagReader& file_;
  std::string block_;
};

}  // namespace drives
