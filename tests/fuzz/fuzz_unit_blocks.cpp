// The unit's block reading against a model of the text it must deliver: the
// file's bytes less a trailing run of Ctrl-Z and NUL, with an LF supplied
// after an unterminated last record.
#include "fuzz_support.h"
#include "recordio/text_unit.h"

namespace {

std::string expectedText(const std::uint8_t* data, std::size_t size) {
  std::size_t end = size;
  while (end > 0 && (data[end - 1] == 0x1A || data[end - 1] == 0)) --end;
  std::string text(reinterpret_cast<const char*>(data), end);
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dft;
  fuzz::prepareProcess();
  // Stretch small inputs over block boundaries: the first byte picks a padding.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty()) bytes.insert(1, std::string(static_cast<unsigned char>(bytes[0]) * 4, ' '));
  const auto* stretched = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::string& path = fuzz::inputFile(stretched, bytes.size());
  const std::string expected = expectedText(stretched, bytes.size());

  for (int pass = 0; pass < 2; ++pass) {
    std::string delivered;
    fuzz::untilRunEnds([&] {
      openUnit(DATA_UNIT, path);
      RecordSource* source = unitRecordSource(DATA_UNIT);
      while (true) delivered += static_cast<char>(source->nextByte());
    });
    if (delivered != expected) std::abort();
    // The end-of-file report closed the unit; the next pass opens it again.
  }
  closeAllUnits();
  return 0;
}
