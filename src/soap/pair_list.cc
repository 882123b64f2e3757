#include "soap/pair_list.h"

#include <algorithm>

namespace vorn {

PairList::PairList(std::initializer_list<Pair> pairs) {
  for (const Pair& pair : pairs) push_back(pair);
}

PairList::PairList(Iterator first, Iterator last) {
  for (; first != last; ++first) push_back(*first);
}

void PairList::push_back(Pair pair) {
  // A list holds a handful of distinct names: the kept names of one operation.
  auto name = std::find(names_.begin(), names_.end(), pair.name);
  if (name == names_.end()) name = names_.emplace(names_.end(), pair.name);
  entries_.push_back(Entry{values_.size(), pair.value.size(), static_cast<std::uint32_t>(name - names_.begin())});
  values_.append(pair.value);
}

void PairList::SetValue(std::size_t i, std::string_view value) {
  Entry& entry = entries_[i];
  // A value at the end of the block is replaced where it stands; any other moves to the end.
  if (entry.value_at + entry.value_size == values_.size()) values_.resize(entry.value_at);
  entry.value_at = values_.size();
  entry.value_size = value.size();
  values_.append(value);
}

void PairList::Truncate(std::size_t count) {
  // The values of the pairs dropped stay in the block: a kept pair's value may lie after them.
  if (count < entries_.size()) entries_.resize(count);
}

Pair PairList::operator[](std::size_t i) const {
  const Entry& entry = entries_[i];
  return Pair{names_[entry.name], std::string_view(values_).substr(entry.value_at, entry.value_size)};
}

std::optional<Pair> PairList::Find(std::string_view name) const {
  for (Pair pair : *this)
    if (pair.name == name) return pair;
  return std::nullopt;
}

bool PairList::operator==(const PairList& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

}  // namespace vorn
