/*
 * Reads byte ranges of one open file for callers whose lengths may come from the file itself. Read
 * checks a range against the caller's limit and the file's size, then leaves the work to ReadUpTo,
 * which clips a range instead of refusing it. A FieldCursor steps through a block already read,
 * and its integers are put together by BigEndian and LittleEndian.
 */
#include "drives/TagReader.h"

#include <unistd.h>

#include <cerrno>

#include "drives/ImageFile.h"

namespace drives {

// The file is opened in the body, once the members' initialisers have run, so `size_ = 0` cannot
// overwrite the size set here.
TagReader::TagReader(const std::string& path) : path_(path) { fd_ = OpenPlainFile(path, size_); }

TagReader::~TagReader() { ::close(fd_); }

void TagReader::Refuse(const std::string& what) const { BadImage(path_, what); }

std::string TagReader::Read(long long offset, long long length, const std::string& what, long long limit) const {
  if (length > limit) {
    Refuse("has " + what + " of " + std::to_string(length) + " bytes, more than the " + std::to_string(limit) +
           " allowed");
  }
  // Compares with `size_ - offset` because `offset + length` could overflow. In a file of 100
  // bytes, 20 at 90 are refused, while 0 at 100 pass and give an empty string.
  if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) {
    Refuse("has " + what + " that claims more than the file holds (" + std::to_string(length) + " bytes at " +
           std::to_string(offset) + " of " + std::to_string(size_) + ")");
  }
  std::string bytes = ReadUpTo(offset, length);
  if (static_cast<long long>(bytes.size()) != length) Refuse("could not be read in full (" + what + ")");
  return bytes;
}

std::string TagReader::ReadUpTo(long long offset, long long length) const {
  if (offset < 0 || offset >= size_ || length <= 0) return {};
  if (length > size_ - offset) length = size_ - offset;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread may return fewer bytes than asked, hence the loop; it leaves the descriptor's own
    // position alone.
    ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                          static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// The bytes 01 02 give 258 here and 513 in LittleEndian. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended over the value.
std::uint64_t BigEndian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::uint64_t LittleEndian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (std::size_t i = static_cast<std::size_t>(width); i > 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
  }
  return value;
}

// The view points into the block and is good only as long as the block's bytes are.
std::string_view FieldCursor::Take(std::size_t length) {
  if (length > Left()) Refuse("a field runs past its end");
  std::string_view field = bytes_.substr(at_, length);
  at_ += length;
  return field;
}

}  // namespace drives
