// How dftkit ends where a run can go wrong outside its own logic: outputs
// that can never take a whole file, names at the system's limit, memory that
// runs out and input that never ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::exitedWith;
using e2e::RunResult;

const std::string FIXTURES = DFT_FIXTURES "/estel/";

class DftkitEndingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ESPECTRE.DAT", "FASE.DAT"}) {
      fs::copy_file(FIXTURES + name, scratch_.pathOf(name));
    }
    fs::copy_file(std::string(DFTPERIOD_EXAMPLES) + "/ESTEL.DAT", scratch_.pathOf("ESTEL.DAT"));
  }

  e2e::Command command(std::vector<std::string> arguments) const {
    e2e::Command run{DFTKIT_PROGRAM, std::move(arguments), scratch_.path(), {"LC_ALL=C"}};
    run.timeout = std::chrono::milliseconds(60000);
    return run;
  }

  e2e::ScratchDir scratch_;
};

// A FIFO named as an output would hold the run at its end until a reader
// came: it is refused before the work, and left as it was.
TEST_F(DftkitEndingsTest, AFifoAsOutputIsRefusedBeforeTheWork) {
  ASSERT_EQ(::mkfifo(scratch_.pathOf("pipe.png").c_str(), 0600), 0);
  const std::vector<std::string> cases[] = {
      {"spectrum", "ESPECTRE.DAT", "-o", "pipe.png"},
      {"phase", "FASE.DAT", "-o", "pipe.png"},
      {"prewhiten", "ESTEL.DAT", "--plot", "pipe.png"},
      {"prewhiten", "ESTEL.DAT", "--residuals", "pipe.png"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    e2e::Command run = command(arguments);
    run.timeout = std::chrono::milliseconds(10000);
    const RunResult outcome = e2e::runPiped(run);
    EXPECT_TRUE(exitedWith(outcome, 2)) << arguments[0];
    EXPECT_EQ(outcome.err.rfind("dftkit: pipe.png is a FIFO; name a regular file", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(fs::is_fifo(scratch_.pathOf("pipe.png")));
  }
}

// A name of up to 255 bytes is taken, its temporary file fitting beside it.
TEST_F(DftkitEndingsTest, OutputNamesUpToTheSystemLimitAreWritten) {
  for (std::size_t length : {251u, 252u, 255u}) {
    const std::string name = std::string(length - 4, 'p') + ".png";
    const RunResult outcome = e2e::runPiped(command({"spectrum", "ESPECTRE.DAT", "-o", name}));
    EXPECT_TRUE(exitedWith(outcome, 0)) << length;
    EXPECT_TRUE(scratch_.exists(name)) << length;
    fs::remove(scratch_.pathOf(name));
  }
  EXPECT_EQ(scratch_.fileNames(), (std::vector<std::string>{"ESPECTRE.DAT", "ESTEL.DAT", "FASE.DAT"}));
}

}  // namespace
