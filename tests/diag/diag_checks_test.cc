// The pure rules of the diagnosis: the report's bytes, the clock tolerance and the ticket names.
#include <gtest/gtest.h>

#include "auth/ticket_file.h"
#include "diag/checks.h"
#include "diag/report.h"

namespace vorn {
namespace {

// The box drops the date and the passed checks but counts them, and its last line has no line end.
// The letter after CONTRASE is the Windows-1252 byte D1, written in octal because a hexadecimal
// escape would take the following A as one more digit.
TEST(DiagReportTest, FileIsCrLfLinesWithTheCountAndTheBoxListsOnlyFailures) {
  DiagReport report;
  report.Ok("CONFIGURACION", "ARCHIVO vornpadron.ini LEIDO SIN ERRORES");
  report.Fail("CERTIFICADO: CONTRASE\321A", "LA CONTRASE\321A DADA (POSICION 10) NO ABRE EL CERTIFICADO");
  EXPECT_EQ(report.Text("VORNPADRON 2.0 20200922", "14/12/2026 01:02:03"),
            "DIAGNOSTICO VORNPADRON 2.0 20200922\r\n"
            "FECHA 14/12/2026 01:02:03\r\n"
            "\r\n"
            "OK    CONFIGURACION: ARCHIVO vornpadron.ini LEIDO SIN ERRORES\r\n"
            "FALLA CERTIFICADO: CONTRASE\321A: LA CONTRASE\321A DADA (POSICION 10) NO ABRE EL CERTIFICADO\r\n"
            "\r\n"
            "RESULTADO: 2 VERIFICACIONES, 1 FALLA\r\n");
  EXPECT_EQ(report.Summary("out/vorndiag.txt"),
            "DIAGNOSTICO: 2 VERIFICACIONES, 1 FALLA\r\n"
            "\r\n"
            "CERTIFICADO: CONTRASE\321A: LA CONTRASE\321A DADA (POSICION 10) NO ABRE EL CERTIFICADO\r\n"
            "\r\n"
            "DETALLE EN out/vorndiag.txt");
  EXPECT_FALSE(report.all_ok());

  DiagReport clean;
  clean.Ok("A", "B");
  EXPECT_EQ(clean.Summary("vorndiag.txt"), "DIAGNOSTICO: 1 VERIFICACIONES, TODAS OK\r\n\r\nDETALLE EN vorndiag.txt");
}

TEST(DiagClockTest, SkewIsWholeSecondsOfTheServerAgainstOurs) {
  // The Date header has whole seconds: a server in step with us reads up to a second "behind".
  EXPECT_EQ(ClockSkewSeconds(1000, 1000999), 0);
  // Server seconds less our milliseconds cut to seconds: 1120 - 1000 = 120, which must equal the
  // tolerance.
  EXPECT_EQ(ClockSkewSeconds(1120, 1000000), kMaxClockSkewSeconds);
  EXPECT_EQ(ClockSkewSeconds(400, 1000000), -600);
  // Negative milliseconds must round down: -1 ms lies in second -1, so the skew is 0. Cutting
  // toward zero would give -1.
  EXPECT_EQ(ClockSkewSeconds(-1, -1), 0);
}

TEST(DiagTicketNameTest, NamesGiveCuitServiceAndEnvironment) {
  struct Case {
    const char* name;
    bool valid;
    const char* cuit;
    const char* service;
    bool production;
  };
  // A name without a service part means ws_sr_padron_a5. A service may itself hold underscores, so
  // the CUIT ends at the first one after it and the environment starts after the last. An empty
  // CUIT, an empty environment or anything after .tkt makes the name invalid.
  const Case cases[] = {
      {"vorna5_20123456786_test.tkt", true, "20123456786", "ws_sr_padron_a5", false},
      {"vorna5_20123456786_prod.tkt", true, "20123456786", "ws_sr_padron_a5", true},
      {"vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt", true, "20123456786", "ws_sr_constancia_inscripcion",
       false},
      {"vorna5__test.tkt", false, "", "", false},
      {"vorna5_20123456786_test.tkt.bak", false, "", "", false},
      {"vorna5_20123456786_.tkt", false, "", "", false},
      {"vorncuit.csv", false, "", "", false},
  };
  for (const Case& c : cases) {
    const TicketFileParts parts = ParseTicketFileName(c.name);
    EXPECT_EQ(parts.valid, c.valid) << c.name;
    // For an invalid name only the valid flag is promised; the other fields are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(parts.cuit, c.cuit) << c.name;
    EXPECT_EQ(parts.service, c.service) << c.name;
    EXPECT_EQ(parts.production, c.production) << c.name;
  }
}

}  // namespace
}  // namespace vorn
