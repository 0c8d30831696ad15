#pragma once
// A contiguous series whose oldest elements are dropped cheaply: a series at its cap loses one
// element per new one, and moving the whole vector each time would copy the series once a minute.
// The dropped front stays in the storage until it is an eighth of it (or the storage must grow),
// then the rest moves down once, so each drop costs a few element moves on average. Readers see
// the kept elements only, in one piece (`data()`, a span).

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tovik_sf_lib::analytics {

template <class T>
class TrimmedSeries {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  TrimmedSeries() = default;
  TrimmedSeries(std::vector<T> items) : items_(std::move(items)) {}  // NOLINT: a vector reads as one
  TrimmedSeries(std::initializer_list<T> items) : items_(items) {}
  TrimmedSeries& operator=(std::vector<T> items) {
    items_ = std::move(items);
    head_ = 0;
    return *this;
  }
  TrimmedSeries& operator=(std::initializer_list<T> items) {
    items_ = items;
    head_ = 0;
    return *this;
  }

  std::size_t size() const { return items_.size() - head_; }
  bool empty() const { return size() == 0; }
  T* data() { return items_.data() + head_; }
  const T* data() const { return items_.data() + head_; }
  iterator begin() { return data(); }
  iterator end() { return items_.data() + items_.size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return items_.data() + items_.size(); }
  T& operator[](std::size_t i) { return items_[head_ + i]; }
  const T& operator[](std::size_t i) const { return items_[head_ + i]; }
  T& front() { return items_[head_]; }
  const T& front() const { return items_[head_]; }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }

  void push_back(T item) {
    if (head_ > 0 && items_.size() == items_.capacity()) compact();
    items_.push_back(std::move(item));
  }
  void clear() {
    items_.clear();
    head_ = 0;
  }
  void resize(std::size_t count) { items_.resize(head_ + count); }

  // Drops [first, last); dropping from the front moves nothing at once.
  void erase(const_iterator first, const_iterator last) {
    const auto from = static_cast<std::size_t>(first - data());
    const auto count = static_cast<std::size_t>(last - first);
    if (count == 0) return;
    if (from > 0) {
      const auto at = items_.begin() + static_cast<std::ptrdiff_t>(head_ + from);
      items_.erase(at, at + static_cast<std::ptrdiff_t>(count));
      return;
    }
    head_ += count;
    if (head_ == items_.size()) {
      clear();
    } else if (head_ * 8 >= items_.size()) {
      compact();
    }
  }

  template <class Pred>
  void erase_if(Pred pred) {
    compact();
    std::erase_if(items_, pred);
  }

  friend bool operator==(const TrimmedSeries& a, const TrimmedSeries& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const TrimmedSeries& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void compact() {
    if (head_ == 0) return;
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }

  std::vector<T> items_;
  std::size_t head_ = 0;  // elements before it are dropped
};

}  // namespace tovik_sf_lib::analytics
