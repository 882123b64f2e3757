#include "padron/records.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "common/files.h"
#include "common/provinces.h"
#include "common/run_context.h"
#include "common/text.h"

namespace vorn {

std::string RecordLine(const TaxpayerRecord& r, const std::string& represented_cuit) {
  const std::string apellido = RARO2OEM(r.CAPELLIDO);
  const std::string nombre = RARO2OEM(r.CNOMBRE);
  const std::string domicilio = RARO2OEM(r.CDOMICILIO);
  const std::string localidad = RARO2OEM(r.CLOCALIDAD);
  const std::string_view fields[] = {
      r.CTIPOINSC,   r.CCUITR,      r.CTIPOPERS, apellido, nombre, domicilio, localidad,       r.CPROVINCIAN,
      r.CPROVINCIAL, r.CPROVINCIAC, r.CCODPOST,  r.CIVAL,  r.CIVAD, r.CSTATUS, represented_cuit,
  };
  std::string line(fields[0]);
  for (size_t i = 1; i < std::size(fields); ++i) line.append(1, ',').append(fields[i]);
  // A comma is no control byte, so the joined line is the fields each with theirs as blanks.
  return BlankControlBytes(std::move(line));
}

std::string TaxLine(const std::string& cuit, long long tax_id) {
  return BlankControlBytes(cuit) + "," + RightAligned(tax_id, 3);
}

void AppendRecords(const RunContext& ctx, const TaxpayerRecord& record, const std::string& represented_cuit) {
  const std::string* failed = nullptr;
  if (!WRITEFILE(ctx.CFILESALIDA, RecordLine(record, represented_cuit))) failed = &ctx.CFILESALIDA;
  for (long long tax_id : record.AIMPUESTOS) {
    if (failed) break;
    if (!WRITEFILE(ctx.CFILESALIDAIMP, TaxLine(record.CCUITR, tax_id))) failed = &ctx.CFILESALIDAIMP;
  }
  if (!failed) return;
  // A failed query leaves both files absent; so does one whose results could not be written.
  RemoveFile(ctx.CFILESALIDA);
  RemoveFile(ctx.CFILESALIDAIMP);
  ReportUnsavedFile(ctx, *failed);
}

std::string DataBoxText(const TaxpayerRecord& r) {
  return "DATOS CONSULTADOS:\r\n\r\n"
         "TIPO INSCRIPCION: " + r.CTIPOINSC + "\r\n"
         "N\xBA INSCRIPCION: " + r.CCUITR + "\r\n"
         "TIPO PERSONA: " + r.CTIPOPERS + "\r\n"
         "APELLIDO/RAZON SOCIAL: " + r.CAPELLIDO + "\r\n"
         "NOMBRE: " + r.CNOMBRE + "\r\n"
         "DOMICILIO: " + r.CDOMICILIO + "\r\n"
         "LOCALIDAD: " + r.CLOCALIDAD + "\r\n"
         "PROVINCIA: " + r.CPROVINCIAN + " " + r.CPROVINCIAC + "\r\n"
         "COD.POSTAL: " + r.CCODPOST + "\r\n"
         "INSCRIPCION: " + r.CIVAL + " " + r.CIVAD + "\r\n"
         "STATUS: " + r.CSTATUS;
}

std::vector<std::string> ResultValues(const TaxpayerRecord& r) {
  return {r.CCUITR,      r.CTIPOPERS,   r.CTIPOINSC,   r.CSTATUS, RARO2OEM(r.CNOMBRE), RARO2OEM(r.CDOMICILIO),
          RARO2OEM(r.CLOCALIDAD), r.CCODPOST, r.CPROVINCIAN, r.CPROVINCIAL, r.CPROVINCIAC, "",
          r.CIVAD,       r.CIVAL};
}

}  // namespace vorn
