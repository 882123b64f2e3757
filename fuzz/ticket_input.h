// The input of the ticket fuzz target, as the target and the replay of its corpus
// (tests/auth/ticket_corpus_test.cc) both read it: two bytes of switches, then NUL-separated
// pieces, the ticket file as stored first, then WSAA's answers in order. The piece "!" is a
// transport failure instead of an answer.
// Byte 0: 0x01 debug mode, 0x02 no ticket file, 0x1C the clock (one of eight instants), 0x20 no
// request can be made at all, 0x40 the certificate and key do not match, 0x80 the ticket's
// folder does not exist. Byte 1: the answers to the first eight yes/no boxes, lowest bit first
// (set: yes).
#ifndef VORN_FUZZ_TICKET_INPUT_H_
#define VORN_FUZZ_TICKET_INPUT_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::fuzz {

struct TicketInput {
  std::uint8_t switches = 0;
  std::uint8_t yes_bits = 0;
  std::string_view ticket;  // views into the input
  std::vector<std::string_view> answers;

  bool debug() const { return switches & 0x01; }
  bool without_ticket_file() const { return switches & 0x02; }
  int clock_choice() const { return (switches >> 2) & 7; }
  bool no_request() const { return switches & 0x20; }
  bool mismatched_key() const { return switches & 0x40; }
  bool missing_folder() const { return switches & 0x80; }

  // The answers of the eight yes/no boxes as the script dialogs take them: "yes,no,...".
  std::string YesNoAnswers() const {
    std::string answers_text;
    for (int i = 0; i < 8; ++i) answers_text += std::string(i ? "," : "") + ((yes_bits >> i) & 1 ? "yes" : "no");
    return answers_text;
  }
};

// nullopt for an input shorter than the two switch bytes.
inline std::optional<TicketInput> DecodeTicketInput(std::string_view data) {
  if (data.size() < 2) return std::nullopt;
  TicketInput input;
  input.switches = static_cast<std::uint8_t>(data[0]);
  input.yes_bits = static_cast<std::uint8_t>(data[1]);
  const std::string_view rest = data.substr(2);
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t nul = rest.find('\0', start);
    if (nul == std::string_view::npos) nul = rest.size();
    input.answers.push_back(rest.substr(start, nul - start));
    start = nul + 1;
  }
  input.ticket = input.answers.front();
  input.answers.erase(input.answers.begin());
  return input;
}

// The eight instants of the clock, around the expirations of the seed tickets (2024-05-10 10:30,
// 11:01, 21:00), in the process time zone.
inline std::int64_t TicketClockMillis(int choice) {
  struct Instant {
    int month, day, hour, minute, second, millisecond;
  };
  static constexpr Instant kInstants[] = {
      {5, 10, 9, 0, 0, 0},   {5, 10, 10, 20, 0, 0}, {5, 10, 10, 19, 59, 999}, {5, 10, 10, 52, 0, 0},
      {5, 10, 11, 0, 30, 0}, {5, 10, 20, 55, 0, 0}, {5, 10, 23, 59, 59, 999}, {5, 11, 9, 0, 0, 0},
  };
  const Instant& at = kInstants[choice & 7];
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = at.month - 1;
  tm.tm_mday = at.day;
  tm.tm_hour = at.hour;
  tm.tm_min = at.minute;
  tm.tm_sec = at.second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000 + at.millisecond;
}

}  // namespace vorn::fuzz

#endif  // VORN_FUZZ_TICKET_INPUT_H_
