#include <optional>
#include <string>

#include "common/settings.h"
#include "common/text.h"
#include "enroll/certificate_modes.h"
#include "enroll/certificate_request.h"
#include "enroll/enroll_files.h"
#include "enroll/next_steps.h"
#include "enroll/refusal.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/password_forms.h"
#include "report/run.h"

namespace vorn {
namespace {

std::string KeyExists(const std::string& key_file) {
  return "YA EXISTE LA CLAVE " + key_file +
         "\r\nNO SE REEMPLAZA: ES LA IDENTIDAD DE UN CERTIFICADO. PARA UNA SOLICITUD NUEVA, "
         "USE OTRO NOMBRE DE ARCHIVO EN LA POSICION 3";
}

}  // namespace

int RunCsrMode(const Run& run, const EnrollRequest& request) {
  const RunParameters& params = run.params;
  const std::optional<std::string> cuit = CheckedCuit(params.cuit);
  if (!cuit) return Refuse(run, "CUIT INVALIDA: " + BlankControlBytes(params.cuit));

  const std::string alias = request.position2.empty() ? kDefaultAlias : request.position2;
  const std::string& organisation_setting = run.settings().certificado_organizacion;
  const std::string organisation = organisation_setting.empty() ? alias : organisation_setting;
  const RequestSubject subject{SubjectTextUtf8(organisation), SubjectTextUtf8(alias), *cuit};
  if (const std::optional<std::string> problem = SubjectProblem(subject))
    return Refuse(run, "NO SE CREO LA SOLICITUD DE CERTIFICADO: " + *problem);

  const std::string key_file = EnrollFile(params.input_folder, params.pfx_file, ".key");
  const std::string request_file = EnrollFile(params.input_folder, params.pfx_file, ".csr");
  // Asked before the key is made (a second of work) and again, without a gap, when it is written.
  if (PathPresent(key_file)) return Refuse(run, KeyExists(key_file));

  // Under the password's UTF-8 form, the one the program tries first on either system, so that a
  // password with ñ typed on Windows opens the key on Linux too.
  const std::optional<KeyAndRequest> made = MakeKeyAndRequest(subject, PasswordForms(params.pfx_password).front());
  if (!made) return Refuse(run, "NO SE PUDO CREAR LA CLAVE NI LA SOLICITUD DE CERTIFICADO");
  switch (PublishNewFile(key_file, made->key_pem, 0600)) {
    case PublishResult::kDone: break;
    case PublishResult::kExists: return Refuse(run, KeyExists(key_file));
    case PublishResult::kNotWritten: return Refuse(run, "NO SE PUDO GRABAR " + key_file);
  }
  if (ReplaceFile(request_file, made->request_pem, 0644) != ReplaceResult::kDone) {
    // A key whose request was never written cannot become a certificate; it would only block
    // the next attempt under the same name.
    RemoveFile(key_file);
    return Refuse(run, "NO SE PUDO GRABAR " + request_file);
  }

  NextStepsValues steps;
  steps.alias = alias;
  steps.organisation = organisation;
  steps.cuit = *cuit;
  steps.key_file = key_file;
  steps.request_file = request_file;
  steps.certificate_name = BaseNameOf(params.pfx_file) + ".crt";
  steps.pfx_position = request.pfx_position;
  steps.input_position = request.input_position;
  steps.output_position = request.output_position;
  steps.has_password = !params.pfx_password.empty();
  const std::string steps_file = params.output_folder + kNextStepsFile;
  std::string box = NextStepsBox(steps, steps_file);
  if (!WriteFreshFile(steps_file, NextStepsText(steps), 0644)) {
    // The key and the request are there: the run did its work, only the guide is missing.
    run.report.LogError("NO SE PUDO GRABAR " + steps_file);
    box += "\r\nNO SE PUDO GRABAR " + steps_file;
  }
  if (request.show_box) run.report.Info(box);
  return kEnrollDone;
}

}  // namespace vorn
