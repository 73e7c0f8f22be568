// Test support: each test runs in a fresh directory of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "recordio/text_unit.h"

namespace dft::testing {

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the unique name.
    char pattern[] = "/tmp/dft-test-XXXXXX";
    directory_ = ::mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    // Only a program name, so no test sees arguments set by an earlier one.
    char* noArguments[] = {const_cast<char*>("dftperiod")};
    setCommandArguments(1, noArguments);
  }
  void TearDown() override {
    // Units are closed while their directory still exists, and the process leaves the directory
    // before it is removed.
    closeAllUnits();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  static void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string readFile(const std::string& name) {
    // A file that cannot be opened reads as an empty string, just as an empty file does.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  std::string directory_;
  std::filesystem::path previous_;
};

}  // namespace dft::testing
