// The real program's spectrum and phase files of the sample data set, byte for
// byte against the committed fixtures (tests/fixtures/estel/).
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "dialogue_script.h"

namespace {

std::string fixture(const std::string& name) {
  std::ifstream file(std::string(DFT_FIXTURES) + "/estel/" + name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the fixture " + name);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ExampleFiles, SpectrumAndPhaseFilesAreTheFixtures) {
  e2e::ScratchDir dir;
  dir.writeFile("ESTEL.DAT", dialogue::sampleData());
  e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()),
                                     dialogue::ask("ESTEL.DAT", "200", "ESPECTRE.DAT", "500") + "S\nFASE.DAT\nN\n");
  ASSERT_TRUE(e2e::exitedWith(run, 0));
  EXPECT_BYTES_EQ(fixture("ESPECTRE.DAT"), dir.readFile("ESPECTRE.DAT"));
  EXPECT_BYTES_EQ(fixture("FASE.DAT"), dir.readFile("FASE.DAT"));
}

}  // namespace
