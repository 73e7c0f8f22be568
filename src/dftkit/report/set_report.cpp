#include "dftkit/report/set_report.h"

#include <algorithm>
#include <cstdio>

namespace dft::kit {
namespace {

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A name as a CSV field: in quotes when it holds a comma or a quote.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A count right-aligned in 7 columns: "    412".
std::string countText(std::size_t count) {
  const std::string digits = std::to_string(count);
  return std::string(digits.size() < 7 ? 7 - digits.size() : 0, ' ') + digits;
}

std::string unitField(const PrewhitenRun& run) { return run.series.unit.empty() ? "" : "," + run.series.unit; }

}  // namespace

std::string setsHeading(const PrewhitenRun& run) {
  std::string text;
  if (!run.series.unit.empty()) {
    text += "values in " + run.series.unit +
            (hasSetRows(run) ? ", each set relative to its own level\n" : ", relative to the series' level\n");
  }
  if (!hasSetRows(run)) return text;
  const auto& points = run.result.setZeroPoints;
  text += "zero points of " + std::to_string(points.size()) + " sets";
  if (!run.input.setColumn.empty()) text += " (column " + run.input.setColumn + ")";
  text += ", fitted with the terms:\n";
  std::size_t width = 0;
  for (const science::SetZeroPoint& point : points) width = std::max(width, point.name.size());
  for (const science::SetZeroPoint& point : points) {
    text += "  " + point.name + std::string(width - point.name.size(), ' ') + " " +
            countText(point.observations) + " obs  " + formatted("%.8g", point.value) + " +- " +
            formatted("%.2g", point.error) + "\n";
  }
  return text;
}

bool hasSetRows(const PrewhitenRun& run) { return !run.result.setZeroPoints.empty(); }

std::string setsCsvHeader(const PrewhitenRun& run) {
  return std::string(hasSetRows(run) ? ",set" : "") + (run.series.unit.empty() ? "" : ",unit");
}

std::string setsCsvTermFields(const PrewhitenRun& run) {
  return std::string(hasSetRows(run) ? "," : "") + unitField(run);
}

std::string setsCsvRows(const PrewhitenRun& run, std::size_t emptyColumns) {
  std::string rows;
  const auto& points = run.result.setZeroPoints;
  for (std::size_t s = 0; s < points.size(); ++s) {
    rows += "s" + std::to_string(s + 1) + std::string(emptyColumns, ',') + "," +
            shortestText(phaseEpoch(run.series, run.result)) + "," + shortestText(points[s].value) + "," +
            shortestText(points[s].error) + "," + csvField(points[s].name) + unitField(run) + "\n";
  }
  return rows;
}

}  // namespace dft::kit
