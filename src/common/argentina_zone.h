// The names of Argentina's time zone. WSAA checks a ticket request's times against Argentina's
// clock, so a zone with another offset makes every request fail.
#ifndef VORN_COMMON_ARGENTINA_ZONE_H_
#define VORN_COMMON_ARGENTINA_ZONE_H_

#include <string_view>

namespace vorn {

// An IANA name of one of Argentina's zones (America/Argentina/<city>, or one of the older
// America/<city> links to them) or the Windows name "Argentina Standard Time". All of them have
// been UTC-3 without summer time since 2009.
bool IsArgentinaZone(std::string_view zone);

}  // namespace vorn

#endif  // VORN_COMMON_ARGENTINA_ZONE_H_
