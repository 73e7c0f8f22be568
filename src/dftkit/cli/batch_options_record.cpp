/*
 * Turns the settings of a batch into a sorted map of option names and texts, writes that map as a
 * table's first line, reads it back and tells where two maps differ. Writing and comparing both go
 * through jsonOf, so a value JSON cannot hold exactly changes the same way on both sides.
 * optionsOfLine undoes optionsLine for CSV and JSON lines; the opening of a single JSON document
 * is not closed on its line, so it gives no record.
 */
#include "dftkit/cli/batch_options_record.h"

#include <nlohmann/json.hpp>

#include "dftkit/io/number_text.h"
#include "dftkit/report/prewhiten_report.h"

namespace dft::kit {
namespace {

// The writer and the reader share this text: once it changes, optionsOfLine finds no record in
// tables written before.
constexpr std::string_view CSV_MARK = "# dftkit batch options: ";
constexpr const char* JSON_KEY = "dftkit batch options";
// Stands for an option that was not given, so that its name is recorded all the same and giving it
// later shows as a difference.
constexpr const char* UNSET = "(none)";

template <typename Number>
std::string optionalText(const std::optional<Number>& value) {
  if (!value) return UNSET;
  if constexpr (std::is_floating_point_v<Number>) {
    return shortestText(*value);
  } else {
    return std::to_string(*value);
  }
}

// Bytes that are not UTF-8 (a column named in Latin-1) are replaced, the
// same way on writing and on comparing, so the record always serialises.
std::string jsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json jsonOf(const OptionsRecord& record) {
  // Begun as an object, since a default value would be null: an empty record gives {}, which
  // optionsOfLine accepts.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, value] : record) object[name] = value;
  // The trip through text replaces bad bytes now, so these values equal the ones read back from a
  // table.
  return nlohmann::json::parse(jsonText(object));
}

}  // namespace

// The options common to both modes come first, then those of the one mode: a sweep's record has no
// --snr, a prewhitening's no --frequencies.
OptionsRecord batchOptionsRecord(const BatchSettings& settings, const std::string& idColumn) {
  const ColumnChoice& columns = settings.request.columns;
  OptionsRecord record{
      {"--mode", settings.mode == BatchMode::Sweep ? "sweep" : "prewhiten"},
      {"--id-column", idColumn.empty() ? UNSET : idColumn},
      {"--time", columns.time.empty() ? UNSET : columns.time},
      {"--value", columns.value.empty() ? UNSET : columns.value},
      {"--error", columns.error.empty() ? UNSET : columns.error},
      {"--no-weights", columns.noWeights ? "yes" : "no"},
      {"--observations", settings.request.observations ? std::to_string(*settings.request.observations) : "all"},
      {"--epoch", optionalText(settings.request.epoch)},
      {"--set", columns.set.empty() ? UNSET : columns.set},
      {"--set-gap", optionalText(settings.request.setGap)},
      {"--normalize", settings.request.normalize ? std::string(science::relativeUnitName(*settings.request.normalize)) : UNSET},
  };
  if (settings.mode == BatchMode::Sweep) {
    record["--frequencies"] = std::to_string(settings.frequencies);
    return record;
  }
  const PrewhitenRequest& prewhiten = settings.prewhiten;
  record["--fmin"] = shortestText(prewhiten.fmin);
  record["--fmax"] = optionalText(prewhiten.fmax);
  record["--oversample"] = shortestText(prewhiten.oversample);
  record["--count"] = optionalText(prewhiten.count);
  record["--snr"] = shortestText(prewhiten.snr);
  record["--fap"] = shortestText(prewhiten.fap);
  record["--allow-unresolved"] = prewhiten.allowUnresolved ? "yes" : "no";
  record["--box"] = shortestText(prewhiten.box);
  record["--resolution"] = shortestText(prewhiten.resolution);
  record["--mc"] = std::to_string(prewhiten.monteCarloRuns);
  record["--seed"] = std::to_string(prewhiten.seed);
  return record;
}

std::string optionsLine(const OptionsRecord& record, TableEncoding encoding) {
  if (encoding == TableEncoding::Csv) return std::string(CSV_MARK) + jsonText(jsonOf(record)) + "\n";
  const std::string object = jsonText(nlohmann::json{{JSON_KEY, jsonOf(record)}});
  if (encoding == TableEncoding::JsonLines) return object + "\n";
  // The document's object without its closing brace: the rows follow.
  return object.substr(0, object.size() - 1) + ", \"rows\": [";
}

std::optional<OptionsRecord> optionsOfLine(std::string_view line, TableEncoding encoding) {
  nlohmann::json object;
  if (encoding == TableEncoding::Csv) {
    if (!line.starts_with(CSV_MARK)) return std::nullopt;
    // The last argument turns exceptions off: malformed text gives a discarded value, which fails
    // the is_object test below.
    object = nlohmann::json::parse(line.substr(CSV_MARK.size()), nullptr, false);
  } else {
    const nlohmann::json whole = nlohmann::json::parse(line, nullptr, false);
    if (!whole.is_object() || whole.size() != 1 || !whole.contains(JSON_KEY)) return std::nullopt;
    object = whole[JSON_KEY];
  }
  if (!object.is_object()) return std::nullopt;
  OptionsRecord record;
  for (const auto& [name, value] : object.items()) {
    // optionsLine writes texts alone, so a value of another type means the line is no record.
    if (!value.is_string()) return std::nullopt;
    record[name] = value.get<std::string>();
  }
  return record;
}

std::optional<std::string> optionsDifference(const OptionsRecord& table, const OptionsRecord& batch) {
  // Both as the table would hold them, so a replaced byte compares equal.
  const nlohmann::json recorded = jsonOf(table), asked = jsonOf(batch);
  std::string difference;
  auto valueIn = [](const nlohmann::json& record, const std::string& name) {
    return record.contains(name) ? record[name].get<std::string>() : std::string("(not recorded)");
  };
  // The names of both sides together, so that an option only one side has is compared too: a table
  // without --seed against a batch with seed 1 gives "--seed (not recorded) (this batch: 1)".
  OptionsRecord names = table;
  names.insert(batch.begin(), batch.end());
  for (const auto& [name, unused] : names) {
    const std::string was = valueIn(recorded, name), is = valueIn(asked, name);
    if (was == is) continue;
    difference += (difference.empty() ? "" : ", ") + name + " " + was + " (this batch: " + is + ")";
  }
  if (difference.empty()) return std::nullopt;
  return difference;
}

}  // namespace dft::kit
