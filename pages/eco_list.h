#pragma once
// EcoList: the registration numbers (ECO) of the objects on the last list or detail page,
// in page order, for the map display. A list page may hold a million objects, so the
// numbers are kept compact: each as its difference to the one before, in as few bytes as
// that difference needs (usually one or two), rather than four bytes a number.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace evidor {

class TEcoList {
 public:
  TEcoList() = default;
  TEcoList(std::initializer_list<std::int32_t> numbers);

  void push_back(std::int32_t number);
  void clear();
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::vector<std::int32_t> ToVector() const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::int32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::int32_t*;
    using reference = const std::int32_t&;

    const_iterator() = default;
    reference operator*() const { return value_; }
    pointer operator->() const { return &value_; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return pos_ == other.pos_; }

   private:
    friend class TEcoList;
    const_iterator(const std::vector<std::uint8_t>* bytes, std::size_t pos);
    void Decode();

    const std::vector<std::uint8_t>* bytes_ = nullptr;
    std::size_t pos_ = 0;   // start of the current number's bytes
    std::size_t next_ = 0;  // start of the next one
    std::int32_t value_ = 0;
  };
  using iterator = const_iterator;

  const_iterator begin() const { return const_iterator(&bytes_, 0); }
  const_iterator end() const { return const_iterator(&bytes_, bytes_.size()); }

  // Equal lists hold the same numbers in the same order.
  bool operator==(const TEcoList& other) const {
    return count_ == other.count_ && bytes_ == other.bytes_;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t count_ = 0;
  std::int32_t last_ = 0;
};

}  // namespace evidor
