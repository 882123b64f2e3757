/*
 * Weighs the first ten digits, reduces the sum modulo 11 and compares the result with the
 * eleventh; both functions check length and digits before any arithmetic.
 */
#include "common/cuit.h"

#include <algorithm>

namespace vorn {
namespace {

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<int> CuitCheckDigit(std::string_view ten_digits) {
  static constexpr int kWeights[] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  if (ten_digits.size() != 10 || !AllDigits(ten_digits)) return std::nullopt;
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += (ten_digits[i] - '0') * kWeights[i];
  // Runs from 1 to 11: 3000000000 sums to 15, remainder 4, digit 7; remainder 0 gives 11, written
  // as 0.
  const int digit = 11 - sum % 11;
  if (digit == 11) return 0;
  if (digit == 10) return std::nullopt;
  return digit;
}

bool HasValidCheckDigit(std::string_view cuit) {
  if (cuit.size() != 11 || !AllDigits(cuit)) return false;
  const std::optional<int> digit = CuitCheckDigit(cuit.substr(0, 10));
  return digit && *digit == cuit[10] - '0';
}

}  // namespace vorn
