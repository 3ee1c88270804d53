#pragma once

#include <array>
#include <cassert>
#include <cstddef>

namespace dawn {

// A first-in first-out ring of at most `Capacity` values, in place: no
// allocation, so the audio callback may use it. Not synchronized.
template <typename T, std::size_t Capacity>
class Ring {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  // False (and nothing added) when full.
  bool PushBack(const T& value) {
    if (full()) return false;
    values_[(head_ + size_) % Capacity] = value;
    ++size_;
    return true;
  }
  // Only when not empty.
  T PopFront() {
    assert(!empty());
    const T value = values_[head_];
    head_ = (head_ + 1) % Capacity;
    --size_;
    return value;
  }
  const T& front() const {
    assert(!empty());
    return values_[head_];
  }
  void Clear() {
    head_ = 0;
    size_ = 0;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == Capacity; }

 private:
  std::array<T, Capacity> values_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace dawn
