// The taxpayers the padron service knows: one file per CUIT (sim/data/<CUIT>.xml) holding the
// content of personaReturn exactly as AFIP sends it, from the first byte after the start tag
// to the last byte before the end tag.
#ifndef VORN_SIM_TAXPAYERS_H_
#define VORN_SIM_TAXPAYERS_H_

#include <map>
#include <string>
#include <string_view>

namespace vorn::sim {

class Taxpayers {
 public:
  // Reads every <11 digits>.xml of dir. False with error set when dir cannot be read.
  bool Load(const std::string& dir, std::string* error);

  // The personaReturn content, or nullptr for an unknown CUIT.
  const std::string* Find(std::string_view cuit) const;

  // Surname and name, or company name, and the fiscal address, for the registration
  // certificate; empty parts when the file has none.
  struct Summary {
    std::string name;
    std::string address;
  };
  Summary Summarize(std::string_view cuit) const;

  size_t size() const { return by_cuit_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> by_cuit_;
};

}  // namespace vorn::sim

#endif  // VORN_SIM_TAXPAYERS_H_
