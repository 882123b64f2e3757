/*
 * Derives a taxpayer's XML from nothing but the digits of its CUIT, with no stored data and no
 * randomness, so the same CUIT gives the same answer on each call. SyntheticPersona turns away a
 * bad check digit, then slices the digits into person type, province, address and tax category and
 * appends the elements in output order. Number reads the numeric slices and Tax writes one
 * impuesto element.
 */
#include "sim/synthetic_taxpayers.h"

#include "common/cuit.h"

namespace vorn::sim {

namespace {

// AFIP's province ids (there is no 15) and the names its answers give them.
constexpr const char* kProvinces[] = {
    "CIUDAD AUTONOMA BUENOS AIRES",
    "BUENOS AIRES",
    "CATAMARCA",
    "CORDOBA",
    "CORRIENTES",
    "ENTRE RIOS",
    "JUJUY",
    "MENDOZA",
    "LA RIOJA",
    "SALTA",
    "SAN JUAN",
    "SAN LUIS",
    "SANTA FE",
    "SANTIAGO DEL ESTERO",
    "TUCUMAN",
    nullptr,
    "CHACO",
    "CHUBUT",
    "FORMOSA",
    "MISIONES",
    "NEUQUEN",
    "LA PAMPA",
    "RIO NEGRO",
    "SANTA CRUZ",
    "TIERRA DEL FUEGO",
};

// Expects digits only and does not test for them. The callers pass two or four characters, which
// cannot overflow an int.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The arguments go into the XML unescaped, so they must hold no markup; the callers pass literals.
std::string Tax(const char* description, int id, const char* period) {
  return "<impuesto><descripcionImpuesto>" + std::string(description) +
         "</descripcionImpuesto><estadoImpuesto>AC</estadoImpuesto><idImpuesto>" + std::to_string(id) +
         "</idImpuesto><motivo>INSCRIPCION TRAMITADA EN AGENCIA</motivo><periodo>" + period + "</periodo></impuesto>";
}

}  // namespace

std::optional<std::string> SyntheticPersona(std::string_view cuit) {
  // Has to come first: the code below reads fixed positions up to index 9 and makes no length test
  // of its own.
  if (!vorn::HasValidCheckDigit(cuit)) return std::nullopt;
  const std::string id(cuit);
  const std::string prefix(cuit.substr(0, 2));
  const bool legal = prefix == "30" || prefix == "33" || prefix == "34";
  // 24 provinces: the ids 0 to 24 without 15.
  int province = Number(cuit.substr(2, 2)) % 24;
  // Steps over the null entry at 15. Digits 39 give 39 % 24 = 15, which becomes 16 (CHACO); 14
  // stays TUCUMAN, and the highest remainder, 23, becomes 24.
  if (province >= 15) ++province;
  const std::string block(cuit.substr(4, 4));
  const std::string street(cuit.substr(8, 2));

  std::string out = "<datosGenerales>";
  if (!legal) out += "<apellido>CONTRIBUYENTE " + std::string(cuit.substr(2, 8)) + "</apellido>";
  // The postal code stays within 1000 to 9999: block 9500 gives 1000 + 500 = 1500.
  out += "<domicilioFiscal><codPostal>" + std::to_string(1000 + Number(block) % 9000) +
         "</codPostal><descripcionProvincia>" + kProvinces[province] + "</descripcionProvincia><direccion>CALLE " +
         street + " " + block + "</direccion><idProvincia>" + std::to_string(province) + "</idProvincia>";
  // Province 0, the capital, has no localidad. The number shown is the raw digit pair, not the
  // province id: 39 gives LOCALIDAD 39 under idProvincia 16.
  if (province != 0) out += "<localidad>LOCALIDAD " + std::string(cuit.substr(2, 2)) + "</localidad>";
  out += "<tipoDomicilio>FISCAL</tipoDomicilio></domicilioFiscal><estadoClave>ACTIVO</estadoClave><idPersona>" + id +
         "</idPersona><mesCierre>12</mesCierre>";
  if (!legal) out += "<nombre>NOMBRE " + street + "</nombre>";
  if (legal) out += "<razonSocial>EMPRESA " + std::string(cuit.substr(2, 8)) + " SA</razonSocial>";
  out += "<tipoClave>CUIT</tipoClave><tipoPersona>" + std::string(legal ? "JURIDICA" : "FISICA") +
         "</tipoPersona></datosGenerales>";

  // This takes the remainder of the character, which equals that of the digit because '0' is 48, a
  // multiple of 4. So 0, 4 and 8 are monotributo, 1, 5 and 9 registered, 2 and 6 exempt, 3 and 7
  // without tax.
  switch (cuit[9] % 4) {
    case 0:  // monotributo: the category and the tax both name tax 20, as AFIP writes them
      out +=
          "<datosMonotributo><categoriaMonotributo><descripcionCategoria>B LOCACIONES DE SERVICIO"
          "</descripcionCategoria><idCategoria>36</idCategoria><idImpuesto>20</idImpuesto><periodo>201804"
          "</periodo></categoriaMonotributo>" +
          Tax("MONOTRIBUTO", 20, "201803") + "</datosMonotributo>";
      break;
    case 1:  // IVA registered, with income tax
      out += "<datosRegimenGeneral>" +
             Tax(legal ? "GANANCIAS SOCIEDADES" : "GANANCIAS PERSONAS FISICAS", legal ? 10 : 11, "200512") +
             Tax("IVA", 30, "200705") + "</datosRegimenGeneral>";
      break;
    case 2:  // VAT exempt
      out += "<datosRegimenGeneral>" + Tax("IVA EXENTO", 32, "201001") + "</datosRegimenGeneral>";
      break;
    default:  // no tax: a final consumer
      break;
  }
  return out;
}

}  // namespace vorn::sim
