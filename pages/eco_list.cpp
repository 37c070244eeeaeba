/*
 * Stores ECO numbers compactly and gives them back in order. push_back encodes each number's
 * difference to last_. The iterator decodes byte groups, adding each difference to a running value
 * that starts at 0, as last_ does. clear resets last_, so the next number is stored from zero
 * again. Equality compares the byte sequences.
 */
#include "pages/eco_list.h"

namespace evidor {

// A difference is stored zig-zag folded (small negative steps stay small) in groups of
// seven bits, the high bit marking that another group follows.

TEcoList::TEcoList(std::initializer_list<std::int32_t> numbers) {
  for (std::int32_t n : numbers) push_back(n);
}

void TEcoList::push_back(std::int32_t number) {
  // The difference is taken in 64 bits, so steps between int32 extremes cannot overflow. For
  // example, 201 after 0 gives delta 201, folded 402, stored as bytes 0x92 0x03; 0 after that
  // gives delta −201, folded 401, stored as 0x91 0x03.
  const std::int64_t delta = static_cast<std::int64_t>(number) - last_;
  std::uint64_t folded = (static_cast<std::uint64_t>(delta) << 1) ^
                         static_cast<std::uint64_t>(delta >> 63);
  while (folded >= 0x80) {
    bytes_.push_back(static_cast<std::uint8_t>(folded | 0x80));
    folded >>= 7;
  }
  bytes_.push_back(static_cast<std::uint8_t>(folded));
  last_ = number;
  ++count_;
}

void TEcoList::clear() {
  bytes_.clear();
  count_ = 0;
  last_ = 0;
}

std::vector<std::int32_t> TEcoList::ToVector() const {
  std::vector<std::int32_t> numbers;
  numbers.reserve(count_);
  for (std::int32_t n : *this) numbers.push_back(n);
  return numbers;
}

TEcoList::const_iterator::const_iterator(const std::vector<std::uint8_t>* bytes,
                                         std::size_t pos)
    : bytes_(bytes), pos_(pos) {
  Decode();
}

void TEcoList::const_iterator::Decode() {
  next_ = pos_;
  if (pos_ >= bytes_->size()) return;
  std::uint64_t folded = 0;
  int shift = 0;
  std::uint8_t byte = 0;
  do {
    byte = (*bytes_)[next_++];
    folded |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    shift += 7;
  } while ((byte & 0x80) != 0 && next_ < bytes_->size());
  const std::int64_t delta =
      static_cast<std::int64_t>(folded >> 1) ^ -static_cast<std::int64_t>(folded & 1);
  value_ = static_cast<std::int32_t>(value_ + delta);
}

TEcoList::const_iterator& TEcoList::const_iterator::operator++() {
  pos_ = next_;
  Decode();
  return *this;
}

}  // namespace evidor
