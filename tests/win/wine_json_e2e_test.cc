// The JSON results of the Windows program under wine: the same vorncuit.json bytes as the Linux
// program's (UTF-8, LF line ends, the answer's own characters), for a single query and a list.
#include <algorithm>
#include <string>
#include <vector>

#include "win/wine_e2e_common.h"

namespace vorn::test {
namespace {

const EnvList kJsonOn = {{"VORNPADRON_JSON", "S"}};

TEST_F(WineE2eTest, JsonResultsAreTheLinuxBytes) {
  // Ñ, Ü, Á and Í in the answer; a legal person; an unknown CUIT.
  for (const char* cuit : {"27555555550", "30666666662", "20123456786"}) {
    SCOPED_TRACE(cuit);
    RunBoth({"0,,certif.pfx,S,N,N," + std::string(cuit)}, kJsonOn);
    ExpectSameFiles({"vorncuit.json", "vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt"});
    EXPECT_NE(windows_.file("vorncuit.json"), "");
    EXPECT_EQ(windows_.file("vorncuit.json").find('\r'), std::string::npos);
  }
  for (TempDir* dir : {&linux_dir_, &windows_dir_})
    Spit(dir->file("lista.txt"), "27555555550\r\nno es una cuit\r\n20181818183\r\n20123456786\r\n");
  RunBoth({"0,,certif.pfx,S,N,N,@lista.txt"}, kJsonOn);
  ExpectSameFiles({"vorncuit.json", "vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt"});
  const std::string json = windows_.file("vorncuit.json");
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 4);
  EXPECT_FALSE(windows_.has("vorncuit.json.parcial"));
}

}  // namespace
}  // namespace vorn::test
