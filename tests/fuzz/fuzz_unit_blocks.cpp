// The unit's block reading against a model of the text it must deliver: the
// file's bytes less a trailing run of Ctrl-Z and NUL, with an LF supplied
// after an unterminated last record. The text is read whole, read again after
// a rewind from part-way (also from after the supplied LF), and walked record
// by record.
#include <algorithm>

#include "fuzz_support.h"
#include "recordio/text_unit.h"

namespace {

std::string expectedText(const std::string& bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == 0x1A || bytes[end - 1] == 0)) --end;
  std::string text = bytes.substr(0, end);
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// The bytes handed out until the end-of-file report ends the run.
std::string readToEnd(dft::RecordSource& source) {
  std::string delivered;
  dft::fuzz::untilRunEnds([&] {
    while (true) delivered += static_cast<char>(source.nextByte());
  });
  return delivered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dft;
  if (size < 2) return 0;
  // Stretch small inputs over block boundaries: the first byte picks a padding
  // of blanks, the second how far the second pass reads before it rewinds.
  const unsigned padding = data[0] * 5u;
  const unsigned char rewindChoice = data[1];
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  bytes.insert(std::min<std::size_t>(1, bytes.size()), std::string(padding, ' '));
  const std::string& path = fuzz::inputFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::string expected = expectedText(bytes);

  // 1. The whole text. The end-of-file report closed the unit.
  openUnit(DATA_UNIT, path);
  if (readToEnd(*unitRecordSource(DATA_UNIT)) != expected) std::abort();

  // 2. Part of the text (all of it, LF included, for the highest choice), a
  //    rewind, then the whole text again.
  const std::size_t before = rewindChoice == 255 ? expected.size() : std::min<std::size_t>(expected.size(), rewindChoice * 7u);
  openUnit(DATA_UNIT, path);
  RecordSource* source = unitRecordSource(DATA_UNIT);
  for (std::size_t i = 0; i < before; ++i) {
    if (source->nextByte() != static_cast<unsigned char>(expected[i])) std::abort();
  }
  rewindUnit(DATA_UNIT);
  if (readToEnd(*source) != expected) std::abort();

  // 3. Record by record: one skip per LF of the text, then the end.
  openUnit(DATA_UNIT, path);
  source = unitRecordSource(DATA_UNIT);
  const auto records = std::count(expected.begin(), expected.end(), '\n');
  long skipped = 0;
  fuzz::untilRunEnds([&] {
    while (true) {
      source->skipRecord();
      ++skipped;
    }
  });
  if (skipped != records) std::abort();
  closeAllUnits();
  return 0;
}
