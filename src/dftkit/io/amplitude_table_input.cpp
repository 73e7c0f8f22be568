/*
 * Recognises an amplitude table by its heading and turns its rows into spectrum lines. The text
 * from fileStart is enough for isAmplitudeTable, which looks no further than the same
 * HEADING_BYTES; readAmplitudeTable needs the whole text. Both split it with linesOf, whose views
 * point into the caller's buffer, so that buffer must outlive them. The heading sets how many
 * numbers a row needs and so has to stand before the rows.
 */
#include "dftkit/io/amplitude_table_input.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "dftkit/io/input_error.h"
#include "dftkit/io/text_table.h"

namespace dft::kit {
namespace {

constexpr std::string_view COLUMNS = "# frequency amplitude";
// Where the heading must have named its columns.
constexpr std::size_t HEADING_BYTES = 4096;

std::optional<double> number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "1.5x" leaves `end` short of the
  // text and gives none.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The lines of `text` without their line ends, CR LF or LF.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // The last line may lack its LF; without this break npos + 1 would wrap to 0 and the loop
    // would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string fileStart(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string start(HEADING_BYTES, '\0');
  file.read(start.data(), static_cast<std::streamsize>(start.size()));
  // gcount is 0 when the file did not open and short for a small file, so no padding NULs remain.
  start.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
  return start;
}

bool isAmplitudeTable(std::string_view text) {
  for (std::string_view line : linesOf(text.substr(0, HEADING_BYTES))) {
    if (line.empty() || line[0] != '#') return false;
    if (line.starts_with(COLUMNS)) return true;
  }
  return false;
}

AmplitudeTableLines readAmplitudeTable(std::string_view text, std::string_view name) {
  AmplitudeTableLines table;
  std::size_t lineNumber = 0;
  for (std::string_view line : linesOf(text)) {
    ++lineNumber;
    if (line.starts_with(COLUMNS)) table.hasWindow = line.find("window") != std::string_view::npos;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = tableFields(line);
    const std::size_t wanted = table.hasWindow ? 3 : 2;
    std::vector<double> values;
    for (const std::string& field : fields) {
      if (const std::optional<double> value = number(field)) values.push_back(*value);
    }
    // Fields that are not numbers were left out of `values`, so both counts matter: without a
    // window, "1 x 2" has two values but three fields.
    if (fields.size() != wanted || values.size() != wanted) {
      throw InputError(std::string(name) + ", line " + std::to_string(lineNumber) + ": needs " +
                       (table.hasWindow ? "3 numbers, frequency, amplitude and window"
                                        : "2 numbers, frequency and amplitude"));
    }
    SpectrumLine spectrumLine;
    spectrumLine.frequency = static_cast<float>(values[0]);
    // A frequency of 0 or below gets period 0 instead of a division; 0.5 gives 2.
    spectrumLine.period = values[0] > 0 ? static_cast<float>(1 / values[0]) : 0;
    spectrumLine.power = static_cast<float>(values[1]);
    spectrumLine.window = table.hasWindow ? static_cast<float>(values[2]) : 0;
    table.lines.push_back(spectrumLine);
  }
  if (table.lines.empty()) throw InputError(std::string(name) + " holds no rows of frequency and amplitude");
  return table;
}

}  // namespace dft::kit
