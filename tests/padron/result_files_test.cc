/*
 * Checks the way results travel from memory to disk. CuitResults gathers data and failures as CSV
 * and JSON text, Take hands that text over and empties it, and ResultFiles writes it. Files are
 * written either at once under their own names or under unfinished names until Finish is called.
 * The tests put ResultFiles in an inner block where its destruction matters, because leftovers are
 * cleared by the end of that block. Each test works in a temporary folder, since the file names
 * are relative.
 */
#include "padron/result_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "padron/cuit_results.h"
#include "padron/records.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace vorn {
namespace {

using test::Slurp;
using test::TempDir;

constexpr char kRepresented[] = "20111111112";

// Fills just the fields these tests need; the others stay empty in the record line. Passing an
// empty tax list still gives the same record line, which the expectations below rely on.
TaxpayerRecord Record(const std::string& cuit, std::vector<long long> taxes) {
  TaxpayerRecord r;
  r.key_type = "CUIT";
  r.cuit = cuit;
  r.person_type = "FISICA";
  r.surname = "PEREZ";
  r.taxes = std::move(taxes);
  r.vat_letter = "M";
  r.vat_description = "MONOTRIBUTO";
  return r;
}

TEST(CuitResultsTest, CsvLinesForDataAndJsonLinesForEveryCuitOnlyWhenAsked) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    CuitResults results(kRepresented, json);
    results.AddData("20221124643", Record("20221124643", {20, 103}), nullptr);
    // A failure adds nothing to the CSV texts. Its two messages end up in one JSON string, joined
    // by "; ".
    results.AddFailure("20000000001", {FailureKind::kNotFound, {"ERROR FAULTSTRING: No existe persona", "OTRA"}});
    results.AddData("20000000028", Record("20000000028", {}), nullptr);
    const ResultLines lines = results.Take();
    // CR LF stands between the lines but not after the last one; the file writer adds that ending.
    // The failed CUIT in the middle leaves no blank line.
    EXPECT_EQ(lines.records, RecordLine(Record("20221124643", {}), kRepresented) + "\r\n" +
                                 RecordLine(Record("20000000028", {}), kRepresented));
    // One line per tax id, in the order given. The second record has no taxes and adds nothing,
    // not even a line break.
    EXPECT_EQ(lines.taxes, "20221124643, 20\r\n20221124643,103");
    if (!json) {
      EXPECT_EQ(lines.json, "");
      continue;
    }
    const std::string failure =
        "{\"cuit\":\"20000000001\",\"error\":\"no_encontrada\","
        "\"mensaje\":\"ERROR FAULTSTRING: No existe persona; OTRA\"}\n";
    // Finding the failure first lets the next checks prove the order: the first CUIT opens the
    // text, and the last one is searched for only after the end of the failure.
    const size_t at = lines.json.find(failure);
    ASSERT_NE(at, std::string::npos) << lines.json;
    EXPECT_TRUE(lines.json.starts_with("{\"cuit\":\"20221124643\","));
    EXPECT_NE(lines.json.find("{\"cuit\":\"20000000028\",", at + failure.size()), std::string::npos);
    // Unlike the CSV text, each JSON line carries its own line feed, so three CUITs give three.
    EXPECT_EQ(std::count(lines.json.begin(), lines.json.end(), '\n'), 3);
    EXPECT_EQ(results.Take().json, "");  // taken once
  }
}

TEST(ResultFilesTest, AtOnceWritesUnderTheNamesAndAnUntaxedRecordMakesNoTaxFile) {
  TempDir dir;
  test::TestRun test_run;
  test_run.params.json_file = "vorncuit.json";
  CuitResults results(kRepresented, true);
  {
    ResultFiles files(test_run.run(), ResultFiles::Naming::kAtOnce, true);
    results.AddData("20000000028", Record("20000000028", {}), nullptr);
    EXPECT_TRUE(files.Write(results.Take()));
  }
  // The line came from Take without an ending, so the CR LF here was added by Write.
  EXPECT_EQ(Slurp("vorncuit.csv"), RecordLine(Record("20000000028", {}), kRepresented) + "\r\n");
  // The tax text was empty, and an empty text must not leave an empty file behind.
  EXPECT_FALSE(FileExists("vorncuitimp.csv"));
  EXPECT_TRUE(Slurp("vorncuit.json").starts_with("{\"cuit\":\"20000000028\","));
  EXPECT_EQ(test_run.transcript(), "");
}

// A result that cannot be written whole leaves neither CSV file (a partial one would pass for a
// complete result), whichever of the two failed, and no JSON file is written after it.
TEST(ResultFilesTest, CsvThatCannotBeWrittenLeavesNeitherFile) {
  // The temporary folder has no "missing" subfolder, so a file named inside it cannot be created.
  // The second and third cases fail on the tax file, after a records file that could have been
  // written, once for each way of naming.
  const struct {
    const char* records_file;
    const char* taxes_file;
    const char* unsaved;
    ResultFiles::Naming naming;
  } kCases[] = {
      {"missing/vorncuit.csv", "vorncuitimp.csv", "missing/vorncuit.csv", ResultFiles::Naming::kAtOnce},
      {"vorncuit.csv", "missing/vorncuitimp.csv", "missing/vorncuitimp.csv", ResultFiles::Naming::kAtOnce},
      {"vorncuit.csv", "missing/vorncuitimp.csv", "missing/vorncuitimp.csv", ResultFiles::Naming::kAtTheEnd},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.unsaved);
    TempDir dir;
    test::TestRun test_run;
    test_run.params.records_file = c.records_file;
    test_run.params.taxes_file = c.taxes_file;
    test_run.params.json_file = "vorncuit.json";
    test_run.params.silent = true;  // the box is shown all the same
    CuitResults results(kRepresented, true);
    results.AddData("20221124643", Record("20221124643", {20}), nullptr);
    {
      ResultFiles files(test_run.run(), c.naming, true);
      EXPECT_FALSE(files.Write(results.Take()));
    }
    // Both the final and the unfinished name are looked for, as a leftover under either would
    // break the rule. The files object is gone by now, so its cleanup has also run.
    for (const std::string& file :
         {std::string(c.records_file), std::string(c.taxes_file), std::string("vorncuit.json")}) {
      EXPECT_FALSE(FileExists(file)) << file;
      EXPECT_FALSE(FileExists(UnfinishedListFile(file))) << file;
    }
    const std::string unsaved = std::string("NO SE PUDO GRABAR ") + c.unsaved;
    // The user is told once, and the message names the file that failed. The same text goes to
    // vorncuiterro.txt with a CR LF after it.
    EXPECT_EQ(test_run.transcript(), "info\tVORNPADRON 2.0 20200922\t" + unsaved + "\n");
    EXPECT_EQ(Slurp("vorncuiterro.txt"), unsaved + "\r\n");
  }
}

// A list run's files grow under the unfinished names, take their names only at the end, and are
// gone when the run ends before it; a JSON file is made even for a list without a line.
TEST(ResultFilesTest, AtTheEndNamesTheFilesOnlyWhenFinished) {
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished);
    TempDir dir;
    test::TestRun test_run;
    test_run.params.json_file = "vorncuit.json";
    CuitResults results(kRepresented, true);
    {
      ResultFiles files(test_run.run(), ResultFiles::Naming::kAtTheEnd, true);
      results.AddData("20221124643", Record("20221124643", {20}), nullptr);
      ASSERT_TRUE(files.Write(results.Take()));
      results.AddData("20000000028", Record("20000000028", {30}), nullptr);
      ASSERT_TRUE(files.Write(results.Take()));
      // Two writes add to the same file. Each ends its lines with CR LF, so the second batch
      // starts on a line of its own.
      EXPECT_EQ(Slurp("vorncuitimp.csv.parcial"), "20221124643, 20\r\n20000000028, 30\r\n");
      EXPECT_FALSE(FileExists("vorncuit.csv"));
      // When finished is false, the block is left without Finish, as in a run that stops halfway.
      if (finished) {
        EXPECT_TRUE(files.Finish());
      }
    }
    // After Finish the three final names exist, otherwise none does. The unfinished names must be
    // gone both ways, by renaming or by removal.
    for (const char* file : {"vorncuit.csv", "vorncuitimp.csv", "vorncuit.json"}) {
      EXPECT_EQ(FileExists(file), finished) << file;
      EXPECT_FALSE(FileExists(UnfinishedListFile(file))) << file;
    }
    if (finished) {
      EXPECT_EQ(Slurp("vorncuitimp.csv"), "20221124643, 20\r\n20000000028, 30\r\n");
    }
  }

  TempDir dir;
  test::TestRun test_run;
  test_run.params.json_file = "vorncuit.json";
  {
    ResultFiles files(test_run.run(), ResultFiles::Naming::kAtTheEnd, true);
    // Finish is called with no Write before it: the JSON file must appear, empty, while the CSV
    // file is not made.
    EXPECT_TRUE(files.Finish());
  }
  EXPECT_TRUE(FileExists("vorncuit.json"));
  EXPECT_EQ(Slurp("vorncuit.json"), "");
  EXPECT_FALSE(FileExists("vorncuit.csv"));
}

}  // namespace
}  // namespace vorn
