// The one rule by which a file name chooses a format: its extension, in any case.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dftkit/io/file_extension.h"

namespace dft::kit {
namespace {

TEST(FileExtensionTest, TheLastComponentsExtensionInLowerCase) {
  struct Case {
    const char* path;
    std::optional<std::size_t> point;
    const char* extension;
  };
  const Case cases[] = {
      {"run/E.DAT", 5, "dat"},      {"S.JSONL", 1, "jsonl"},  {"a/b.Svg", 3, "svg"},
      {"t.tar.gz", 5, "gz"},        {"run.d/E", std::nullopt, ""}, {".png", std::nullopt, ""},
      {"dir/.csv", std::nullopt, ""}, {"E", std::nullopt, ""},   {"", std::nullopt, ""},
      {"E.", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extensionPoint(c.path), c.point) << c.path;
    EXPECT_EQ(lowerExtension(c.path), c.extension) << c.path;
  }
}

}  // namespace
}  // namespace dft::kit
