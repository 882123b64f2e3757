/*
 * Runs recorded service answers and hand-written texts through two checks: whether a fault text
 * means the access ticket was refused, and whether a WSAA answer carries a given fault code.
 * Recorded answers are flattened into name and value pairs first.
 */
#include "auth/ticket_answers.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "soap/flatten_answer.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

// The fault text as the query sees it: the answer flattened, entities undone.
std::string FaultText(const std::string& fixture) {
  for (const Pair& pair : FlattenAnswer(test::AfipFixture(fixture), AnswerFilter::kPersona))
    if (pair.name == "FAULTSTRING") return std::string(pair.value);
  return "<no fault>";
}

TEST(ServiceRefusedTicketTest, OnlyAnExpiredOrUnverifiedTicketCounts) {
  struct Case {
    std::string text;
    bool refused;
  };
  // Expired-token wordings count in Spanish and English, but mentioning a token, or the expiry of
  // a certificate, is not enough.
  const Case cases[] = {
      {FaultText("padron_a100_fault_firma_invalida_homo_observed.xml"), true},
      {"Token expirado", true},
      {"El token ha expirado", true},
      {"TOKEN EXPIRED", true},
      {FaultText("padron_a5_fault_token_malformado_homo_observed.xml"), false},
      {FaultText("padron_a5_fault_falta_token_homo_observed.xml"), false},
      {FaultText("padron_a5_fault_no_existe_persona.xml"), false},
      {"Este token no le permite actuar en representacion de la CUIT 20111111112", false},
      {"La fecha de expiracion del certificado", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceRefusedTicket(c.text), c.refused) << c.text;
  // Pins the text behind the first row: the query meets literal angle brackets, not entities.
  EXPECT_EQ(FaultText("padron_a100_fault_firma_invalida_homo_observed.xml"),
            "No se pudo verificar que <sign> contenga una firma valida de <token>");
}

TEST(WsaaFaultTest, CodeIsComparedWithoutItsPrefix) {
  const std::string fault = test::AfipFixture("wsaa_fault_cms_bad_base64_homo_observed.xml");
  auto is = [](const std::string& answer, const char* code) {
    return IsWsaaFault(FlattenAnswer(answer, AnswerFilter::kTicket), code);
  };
  EXPECT_TRUE(is(fault, "cms.bad.base64"));
  EXPECT_TRUE(is(ReplaceAll(fault, "ns1:cms.bad.base64", "coe.notAuthorized"), "coe.notAuthorized"));
  // The whole code after the colon must match: of ns1:cms.bad.base64, neither the start, cms.bad,
  // nor the end, base64, is enough.
  EXPECT_FALSE(is(fault, "cms.bad"));
  EXPECT_FALSE(is(fault, "base64"));
  EXPECT_FALSE(is("", "cms.bad.base64"));
}

}  // namespace
}  // namespace vorn
