// The simulator's certificate portals: a request in, a certificate of that environment's client
// CA out, a relation granting a service; WSAA then honours the certificate in its own
// environment only, for the services related to it.
#include <gtest/gtest.h>

#include "sim/sim_client.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

constexpr const char* kSubject = "/C=AR/O=Estudio Contable/CN=facturacion/serialNumber=CUIT 20123456786";

class SimPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim().ok()) GTEST_SKIP() << sim().error();
    ASSERT_TRUE(sim().Reset());
  }
  static SimHarness& sim() { return SimHarness::Shared(); }

  // A new key and its certificate request in dir_, as a user would make them.
  std::string Request(const std::string& subject) {
    std::string output;
    EXPECT_EQ(RunCommand({"/usr/bin/openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout",
                          dir_.file("key.pem"), "-subj", subject, "-out", dir_.file("req.csr")},
                         dir_.path(), &output, 60),
              0)
        << output;
    return Slurp(dir_.file("req.csr"));
  }
  HttpsReply Post(const std::string& path, const std::string& body) {
    return HttpsPost(sim().port(), sim().ca_file(), path, body, {{"Content-Type", "application/x-pem-file"}});
  }
  // Signs a login ticket request for service with the portal's certificate and asks WSAA.
  std::string LoginFault(const std::string& cert_pem, const std::string& destination, const std::string& service) {
    Spit(dir_.file("cert.pem"), cert_pem);
    const std::string cms = SignWithOpenssl(MakeTra(destination, ArgentinaTime(-600), ArgentinaTime(3600), service),
                                            dir_.file("cert.pem"), dir_.file("key.pem"));
    const HttpsReply reply = PostLoginCms(sim().port(), sim().ca_file(), cms);
    return reply.status == 200 ? "granted" : ElementText(reply.body, "faultcode");
  }
  std::string Issuer(const std::string& cert_pem) {
    Spit(dir_.file("issued.pem"), cert_pem);
    std::string output;
    RunCommand({"/usr/bin/openssl", "x509", "-noout", "-issuer", "-in", dir_.file("issued.pem")}, dir_.path(), &output,
               30);
    return output;
  }

  TempDir dir_;
};

TEST_F(SimPortal, ACertificateWorksInItsEnvironmentForTheServicesRelatedToIt) {
  const HttpsReply issued = Post("/portal/homologacion/certificado", Request(kSubject));
  ASSERT_EQ(issued.status, 200) << issued.body;
  EXPECT_NE(Issuer(issued.body).find("CN = Computadores Test"), std::string::npos) << Issuer(issued.body);

  const std::string service = "ws_sr_constancia_inscripcion";
  EXPECT_EQ(LoginFault(issued.body, kHomoDestination, service), "ns1:coe.notAuthorized");
  EXPECT_EQ(Post("/portal/homologacion/autorizacion?servicio=" + service, issued.body).status, 200);
  EXPECT_EQ(LoginFault(issued.body, kHomoDestination, service), "granted");
  EXPECT_EQ(LoginFault(issued.body, kHomoDestination, "ws_sr_padron_a5"), "ns1:coe.notAuthorized");
  // A homologation certificate in production, even related there: AFIP's production does not
  // trust the homologation CA.
  EXPECT_EQ(Post("/portal/produccion/autorizacion?servicio=" + service, issued.body).status, 400);
  EXPECT_EQ(LoginFault(issued.body, kProdDestination, service), "ns1:cms.cert.untrusted");

  const HttpsReply production = Post("/portal/produccion/certificado", Request(kSubject));
  ASSERT_EQ(production.status, 200) << production.body;
  EXPECT_NE(Issuer(production.body).find("O = AFIP, CN = Computadores\n"), std::string::npos)
      << Issuer(production.body);
  EXPECT_EQ(Post("/portal/produccion/autorizacion?servicio=" + service, production.body).status, 200);
  EXPECT_EQ(LoginFault(production.body, kProdDestination, service), "granted");
  EXPECT_EQ(LoginFault(production.body, kHomoDestination, service), "ns1:cms.cert.untrusted");
}

TEST_F(SimPortal, RefusesWhatIsNoRequestOfAComputer) {
  struct Case {
    const char* what;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"not a request", "hola"},
      {"no serialNumber", Request("/C=AR/O=Estudio Contable/CN=facturacion")},
      {"serialNumber without CUIT", Request("/C=AR/CN=facturacion/serialNumber=20123456786")},
      {"no CN", Request("/C=AR/O=Estudio Contable/serialNumber=CUIT 20123456786")},
  };
  for (const Case& c : cases) {
    const HttpsReply reply = Post("/portal/homologacion/certificado", c.body);
    EXPECT_EQ(reply.status, 400) << c.what;
    EXPECT_NE(reply.body, "") << c.what;
  }
  EXPECT_EQ(Post("/portal/homologacion/autorizacion?servicio=ws_sr_constancia_inscripcion", "hola").status, 400);
  // A certificate of another CA is no computer of this portal.
  EXPECT_EQ(
      Post("/portal/homologacion/autorizacion?servicio=ws_sr_constancia_inscripcion", Slurp(GetDemoCerts().user_cert))
          .status,
      400);
}

}  // namespace
}  // namespace vorn::test
