/*
 * Tells whether a time zone name is one of Argentina's, by exact, case-sensitive comparison with
 * the Windows name and two lists of IANA names.
 */
#include "common/argentina_zone.h"

#include <algorithm>
#include <iterator>

namespace vorn {

bool IsArgentinaZone(std::string_view zone) {
  constexpr std::string_view kCities[] = {"Buenos_Aires", "Catamarca", "ComodRivadavia", "Cordoba", "Jujuy",
                                          "La_Rioja",     "Mendoza",   "Rio_Gallegos",   "Salta",   "San_Juan",
                                          "San_Luis",     "Tucuman",   "Ushuaia"};
  // These are complete names, without the "Argentina/" part. The lists differ: Rosario is accepted
  // only here, so "America/Argentina/Rosario" gives false.
  constexpr std::string_view kOlderLinks[] = {"America/Buenos_Aires", "America/Catamarca", "America/ComodRivadavia",
                                              "America/Cordoba",      "America/Jujuy",     "America/Mendoza",
                                              "America/Rosario"};
  constexpr std::string_view kPrefix = "America/Argentina/";
  if (zone == "Argentina Standard Time") return true;
  if (std::find(std::begin(kOlderLinks), std::end(kOlderLinks), zone) != std::end(kOlderLinks)) return true;
  if (!zone.starts_with(kPrefix)) return false;
  // With nothing after the prefix city is empty and matches no entry.
  const std::string_view city = zone.substr(kPrefix.size());
  return std::find(std::begin(kCities), std::end(kCities), city) != std::end(kCities);
}

}  // namespace vorn
