// The ordered (NAME, VALUE) pairs that the flattening of an answer gives.
//
// An answer may hold millions of elements that the flattening keeps (an error section repeated
// by a broken or hostile server), so a pair costs as little as it can: its name is an index into
// the few distinct names of the list, its value a place in one block of text. Pairs are handed
// out as views into the list, valid while the list lives and is not changed.
#ifndef VORN_SOAP_PAIR_LIST_H_
#define VORN_SOAP_PAIR_LIST_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct Pair {
  std::string_view name;   // upper case, prefix included
  std::string_view value;  // trimmed, dates rewritten
  bool operator==(const Pair&) const = default;
};

class PairList {
 public:
  class Iterator;
  using value_type = Pair;
  using const_iterator = Iterator;
  using iterator = Iterator;

  PairList() = default;
  PairList(std::initializer_list<Pair> pairs);
  PairList(Iterator first, Iterator last);

  void push_back(Pair pair);
  void SetValue(std::size_t i, std::string_view value);
  // Keeps the first count pairs only.
  void Truncate(std::size_t count);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Pair operator[](std::size_t i) const;
  Iterator begin() const;
  Iterator end() const;

  // The first pair named name.
  std::optional<Pair> Find(std::string_view name) const;

  bool operator==(const PairList& other) const;

 private:
  struct Entry {
    std::size_t value_at;
    std::size_t value_size;
    std::uint32_t name;
  };

  std::vector<std::string> names_;
  std::vector<Entry> entries_;
  std::string values_;
};

// Random access over the pairs, each given by value.
class PairList::Iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Pair;
  using difference_type = std::ptrdiff_t;
  using reference = Pair;
  struct pointer {
    Pair pair;
    const Pair* operator->() const { return &pair; }
  };

  Iterator() = default;
  Iterator(const PairList* list, std::size_t at) : list_(list), at_(static_cast<difference_type>(at)) {}

  Pair operator*() const { return (*list_)[static_cast<std::size_t>(at_)]; }
  pointer operator->() const { return {**this}; }
  Pair operator[](difference_type n) const { return *(*this + n); }

  Iterator& operator++() { return *this += 1; }
  Iterator operator++(int) {
    Iterator was = *this;
    ++*this;
    return was;
  }
  Iterator& operator--() { return *this -= 1; }
  Iterator operator--(int) {
    Iterator was = *this;
    --*this;
    return was;
  }
  Iterator& operator+=(difference_type n) {
    at_ += n;
    return *this;
  }
  Iterator& operator-=(difference_type n) {
    at_ -= n;
    return *this;
  }
  friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
  friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
  friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
  friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

 private:
  const PairList* list_ = nullptr;
  difference_type at_ = 0;
};

inline PairList::Iterator PairList::begin() const { return {this, 0}; }
inline PairList::Iterator PairList::end() const { return {this, entries_.size()}; }

}  // namespace vorn

#endif  // VORN_SOAP_PAIR_LIST_H_
