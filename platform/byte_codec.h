/*
 * Builds and parses little-endian frames. LeWriter appends values to a growing buffer through
 * chained calls and hands the buffer over with take(). putLe and getLe patch and read fixed
 * offsets of a record and need at+n to lie within it. LeReader keeps a cursor into a span it does
 * not own, so the bytes must outlive the reader. A read that lacks bytes returns false and leaves
 * the cursor where it was.
 */
#pragma once
// Little-endian writing and bounds-checked reading of wire frames. A reader never looks past
// its span: every read says whether the bytes were there.

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class LeWriter {
 public:
  explicit LeWriter(std::size_t reserve = 0) { out_.reserve(reserve); }
  LeWriter& u8(std::uint8_t v) {
    out_.push_back(v);
    return *this;
  }
  LeWriter& u16(std::uint16_t v) { return le(v, 2); }
  LeWriter& u32(std::uint32_t v) { return le(v, 4); }
  LeWriter& u64(std::uint64_t v) { return le(v, 8); }
  LeWriter& bytes(std::span<const std::uint8_t> b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
  }
  LeWriter& bytes(const void* p, std::size_t n) { return bytes({static_cast<const std::uint8_t*>(p), n}); }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  // Byte i holds bits 8i to 8i+7, so 0x1234 with n 2 becomes 0x34 and then 0x12.
  LeWriter& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<std::uint8_t> out_;
};

// The low `n` bytes of `v`, little-endian, at `at` in a record of fixed layout.
inline void putLe(std::span<std::uint8_t> record, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) record[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint64_t getLe(std::span<const std::uint8_t> record, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t(record[at + i]) << (8 * i);
  return v;
}

class LeReader {
 public:
  explicit LeReader(std::span<const std::uint8_t> b, std::size_t start = 0) : b_(b), pos_(start) {}
  bool u8(std::uint8_t& v) { return le(v, 1); }
  bool u16(std::uint16_t& v) { return le(v, 2); }
  bool u32(std::uint32_t& v) { return le(v, 4); }
  bool u64(std::uint64_t& v) { return le(v, 8); }
  bool bytes(std::size_t n, std::span<const std::uint8_t>& out) {
    // Comparing what is left with n, rather than pos_+n with the size, keeps a huge n from
    // wrapping.
    if (b_.size() - pos_ < n) return false;
    out = b_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool bytes(std::size_t n, std::vector<std::uint8_t>& out) {
    std::span<const std::uint8_t> s;
    if (!bytes(n, s)) return false;
    out.assign(s.begin(), s.end());
    return true;
  }
  // Succeeds with an empty vector when the cursor is already at the end.
  bool rest(std::vector<std::uint8_t>& out) { return bytes(b_.size() - pos_, out); }
  bool atEnd() const { return pos_ == b_.size(); }

 private:
  template <class T>
  bool le(T& v, std::size_t n) {
    if (b_.size() - pos_ < n) return false;
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x |= std::uint64_t(b_[pos_ + i]) << (8 * i);
    v = static_cast<T>(x);
    pos_ += n;
    return true;
  }
  std::span<const std::uint8_t> b_;
  std::size_t pos_;
};

}  // namespace platform
