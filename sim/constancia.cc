/*
 * Answers a certificate request by looking the CUIT up: an unknown one gets a 404 HTML page, a
 * known one a PDF of its name and address. The PDF is put together by hand as one growing string,
 * so the byte offsets its cross-reference table needs are simply the string's length at each step.
 */
#include "sim/constancia.h"

#include <cstdio>

namespace vorn::sim {

namespace {

// A PDF literal string: ASCII as is, parentheses and backslash escaped, other bytes dropped
// to '?' (the built-in fonts would need an encoding to show them).
std::string PdfText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // A bare parenthesis could end the string early, so "(x)" is written as "\(x\)".
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else if ((c & 0xC0) != 0x80) {  // one '?' per UTF-8 character
      // In UTF-8 "Ñ" is C3 91: C3 gives the '?', and 91, a continuation byte, is dropped without a
      // trace.
      out += '?';
    }
  }
  return out;
}

}  // namespace

std::string MakePdf(const std::vector<std::string>& lines) {
  // T* moves down by the 14 points set with TL, so line n sits at 780 - 14(n - 1). Nothing wraps
  // or starts a second page: the 57th line would be at -4, below the page.
  std::string content = "BT\n/F1 11 Tf\n14 TL\n56 780 Td\n";
  for (const std::string& line : lines) content += "(" + PdfText(line) + ") Tj T*\n";
  content += "ET\n";

  // Entry i becomes object i + 1, and references such as "5 0 R" are written by hand, so inserting
  // or reordering entries means renumbering them and /Root and /Info in the trailer.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Title (Constancia de Inscripcion) /Producer (vornpadron-sim) >>",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so that it points at the "N 0 obj" line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    // Readers seek by entry number, so each entry must be exactly 20 bytes, the blank before the
    // newline included.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

Answer ConstanciaAnswer(const Taxpayers& taxpayers, std::string_view cuit) {
  Answer a;
  if (!taxpayers.Find(cuit)) {
    a.status = 404;
    a.content_type = "text/html";
    a.body =
        "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
        "<p>The requested URL was not found on this server.</p></body></html>";
    return a;
  }
  const Taxpayers::Summary summary = taxpayers.Summarize(cuit);
  a.content_type = "application/pdf";
  a.body = MakePdf({
      "ADMINISTRACION FEDERAL DE INGRESOS PUBLICOS",
      "CONSTANCIA DE INSCRIPCION",
      "",
      "CUIT: " + std::string(cuit),
      "Apellido y nombre o razon social: " + summary.name,
      "Domicilio fiscal: " + summary.address,
      "",
      "Documento de prueba emitido por el simulador local de AFIP (vornpadron-sim).",
      "No tiene validez fiscal. Los datos provienen de los contribuyentes de prueba",
      "del simulador y no corresponden a personas reales.",
  });
  return a;
}

}  // namespace vorn::sim
