// The Python module's native part: numpy arrays and keyword options in, the
// companion's results out. It converts and forwards, nothing more: every
// check of the data and every computation is the companion's own, run with
// the GIL released, and its exceptions reach Python with their messages.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/fault_policy.h"
#include "analysis/sample_sweep.h"
#include "analysis/sweep_plan.h"
#include "dftkit/io/input_bytes.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/observation_columns.h"
#include "dftkit/io/series_input.h"
#include "dftkit/io/table_groups.h"
#include "dftkit/report/batch_series.h"
#include "dftkit/report/batch_table.h"
#include "dftkit/report/prewhiten_report.h"
#include "dftkit/report/prewhiten_settings.h"
#include "dftkit/report/term_warnings.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/relative_units.h"
#include "dftkit/science/series_weights.h"

namespace py = pybind11;

namespace dft::python {
namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// 1. Arrays at the boundary: numbers, one dimension, the length of the times.

std::string shapeText(const py::array& array) {
  // Writes a shape as Python prints it: two axes of 2 and 3 give "(2, 3)", a bare number with no
  // axes gives "()".
  std::string text = "(";
  for (py::ssize_t k = 0; k < array.ndim(); ++k) text += (k ? ", " : "") + std::to_string(array.shape(k));
  // One axis takes a trailing comma, "(5,)", since "(5)" would read as a plain number in Python.
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// Converts in two steps, because forcecast in the array types would let numpy parse strings or
// drop imaginary parts on the way to a real type. The object is first taken with whatever dtype it
// has, its kind and shape are checked, and only then is it cast to Array. `name` is used in the
// messages; `length` is the number of times, or nullopt when the column is the times themselves.
template <typename Array>
Array column(const py::object& object, const char* name, std::optional<std::size_t> length) {
  // ensure gives a null array and clears the Python error when numpy cannot convert the object, so
  // the null test has to come before any use of the dtype.
  const py::array asArray = py::array::ensure(object);
  if (!asArray || asArray.dtype().kind() == 'O' || asArray.dtype().kind() == 'U' || asArray.dtype().kind() == 'S' ||
      asArray.dtype().kind() == 'c') {
    throw py::type_error(std::string(name) + " must be an array of real numbers, not " +
                         std::string(py::str(py::type::of(object).attr("__name__"))) +
                         (asArray ? " of dtype " + std::string(py::str(asArray.dtype())) : std::string()));
  }
  // A single number becomes an array with no axes and is refused here too; errorsOf handles that
  // case for dy before it calls this function.
  if (asArray.ndim() != 1) {
    throw py::value_error(std::string(name) + " must be one-dimensional; it has shape " + shapeText(asArray));
  }
  // The c_style flag makes the result contiguous, which the pointer ranges taken from data()
  // elsewhere depend on. An input that already has the right type and layout is not copied, so the
  // result may be the caller's own array.
  Array converted = Array::ensure(asArray);
  if (length && static_cast<std::size_t>(converted.size()) != *length) {
    throw py::value_error(std::string(name) + " has " + std::to_string(converted.size()) + " values, t has " +
                          std::to_string(*length));
  }
  return converted;
}

// Copies the numbers out of Python's memory, so that what is built from them can be used after the
// GIL is released. The pointer range needs a contiguous array, as column returns it.
std::vector<double> values(const DoubleArray& array) { return {array.data(), array.data() + array.size()}; }

// Times held in fewer than 64 bits have lost digits before they came here
// when they lie far from zero (BJD 2459000 as a float32 is a multiple of
// 0.25 d): refused, with the resolution, where the step between neighbouring
// values near the largest time exceeds a millionth of the span. Times counted
// from near their start, as the dialogue's files hold them, always pass.
void checkTimePrecision(const py::array& given, const DoubleArray& times) {
  // `given` must be the array before its conversion, since `times` is float64 whatever the caller
  // passed.
  const char kind = given.dtype().kind();
  // Integers are not of kind 'f' and floats of 64 bits or more are not narrowed, so neither is
  // tested. With fewer than two times there is no span to measure the step against.
  if (kind != 'f' || given.dtype().itemsize() >= 8 || times.size() < 2) return;
  // A NaN after the first value leaves the extremes as they are, because the comparisons in min
  // and max are false for it. A NaN in first place makes the span NaN, the test below is then
  // false, and nothing is refused here.
  double lowest = times.data()[0], highest = lowest, largest = 0;
  for (py::ssize_t j = 0; j < times.size(); ++j) {
    const double time = times.data()[j];
    lowest = std::min(lowest, time);
    highest = std::max(highest, time);
    largest = std::max(largest, std::fabs(time));
  }
  // The step of the given type near the largest time: float32's, or float16's (10 bits).
  const int mantissaBits = given.dtype().itemsize() == 4 ? 23 : 10;
  // The step is the power of two at or below the largest time, shifted down by the mantissa bits.
  // For 2459000 as float32 ilogb gives 21, and 2^(21-23) is 0.25; for 1000 as float16 it gives 9,
  // and 2^(9-10) is 0.5. Zero is kept away from ilogb, which returns an extreme integer for it
  // that the subtraction could overflow.
  const double resolution = largest > 0 ? std::ldexp(1.0, std::ilogb(largest) - mantissaBits) : 0;
  const double span = highest - lowest;
  // With the step of 0.25 at 2459000, a span of 30 days allows only 0.00003, so the times are
  // refused. Times from 0 to 100 as float32 have a step of about 0.0000076 against an allowance of
  // 0.0001 and pass. Equal times have no span and are not refused here.
  if (span > 0 && resolution > 1e-6 * span) {
    std::ostringstream message;
    // Ten digits keep a large time readable in the message; the stream's default of six would
    // print 2459000.5 as 2.459e+06.
    message << std::setprecision(10) << "t is " << std::string(py::str(given.dtype())) << ", which resolves times near " << largest << " only to "
            << resolution << " (the span is " << span << "): they have lost precision. Pass the times as float64, "
            << "or counted from an epoch near the data";
    throw py::value_error(message.str());
  }
}

// Copies into a new array that owns its memory, so the vector may be destroyed afterwards. It
// creates a Python object and therefore must run with the GIL held.
template <typename T>
py::array_t<T> toArray(const std::vector<T>& values) {
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Each observation's set as a text: any sequence of labels (names, numbers), one per time.
std::vector<std::string> setLabels(const py::object& sets, std::size_t count) {
  // None means that no sets were given and yields no labels, without the count check below.
  if (sets.is_none()) return {};
  // A str is itself a sequence, so "abc" would otherwise pass as the three labels a, b and c for a
  // series of three times.
  if (py::isinstance<py::str>(sets)) throw py::type_error("set must be one label per observation, not a str");
  std::vector<std::string> labels;
  // Each label is taken through Python's str(), so the number 1 and the text "1" name the same
  // set, while 1.0 becomes "1.0" and names another. The count is compared after the loop because
  // an iterator has no length until it is used up.
  for (const py::handle label : sets) labels.push_back(py::str(label));
  if (labels.size() != count) {
    throw py::value_error("set has " + std::to_string(labels.size()) + " values, t has " + std::to_string(count));
  }
  return labels;
}

// The unit normalize names, refused in the module's words when it names none.
std::optional<science::RelativeUnit> relativeUnitOf(const std::optional<std::string>& normalize) {
  // No name means no unit was asked for and is not an error; a name that relativeUnitNamed does
  // not know is one. The caller therefore sees an empty result only in the first case.
  if (!normalize) return std::nullopt;
  const std::optional<science::RelativeUnit> unit = science::relativeUnitNamed(*normalize);
  if (!unit) throw py::value_error("normalize must be 'ppt', 'ppm' or 'mmag', not '" + *normalize + "'");
  return unit;
}

// The errors: an array of one per observation, or one number for them all
// (as astropy's LombScargle takes dy), checked by the companion as any other.
std::vector<double> errorsOf(const py::object& dy, std::size_t count) {
  // A Python float or a numpy scalar becomes an array with no axes, which is how one number for
  // all is recognised. Everything else, including a single text or an object numpy cannot convert,
  // goes on to column, which refuses it with its usual message.
  const py::array asArray = py::array::ensure(dy);
  if (asArray && asArray.ndim() == 0 && asArray.dtype().kind() != 'O' && asArray.dtype().kind() != 'U' &&
      asArray.dtype().kind() != 'S' && asArray.dtype().kind() != 'c') {
    // item() unwraps the number whatever its numeric dtype, and it is repeated for each time: 0.01
    // with three times gives three errors of 0.01.
    return std::vector<double>(count, py::cast<double>(asArray.attr("item")()));
  }
  return values(column<DoubleArray>(dy, "dy", count));
}

// The series the companion takes from (t, y[, dy]) and each observation's
// set: its own checks and epoch, then the gaps and units of `request`.
science::DataSeries seriesOf(const py::object& t, const py::object& y, const py::object& dy,
                             std::optional<double> epoch, const py::object& sets = py::none(),
                             const kit::SeriesRequest& request = {}) {
  // The times come first because their count is the length that y, dy and the sets are held to.
  const DoubleArray times = column<DoubleArray>(t, "t", std::nullopt);
  // `t` is taken a second time without a dtype, since the precision check needs the type the
  // caller gave. column has already refused an object that numpy cannot convert, so this array is
  // not null.
  checkTimePrecision(py::array::ensure(t), times);
  const std::size_t count = static_cast<std::size_t>(times.size());
  kit::ObservationColumns columns{values(times), values(column<DoubleArray>(y, "y", count)), {}, {}};
  // Without dy the errors stay empty, which is also how inputObject recognises a series that has
  // none.
  if (!dy.is_none()) columns.errors = errorsOf(dy, count);
  columns.setLabels = setLabels(sets, count);
  // The columns are moved into the series and must not be read after this line. settleSets then
  // changes that series in place, so it has to run before the series is returned.
  science::DataSeries series = kit::seriesFromColumns(std::move(columns), "the series", std::nullopt, epoch);
  kit::settleSets(series, request, "the series");
  return series;
}

// The name of a request's relative unit, none without: what pickles it.
std::optional<std::string> normalizeName(const std::optional<science::RelativeUnit>& unit) {
  if (!unit) return std::nullopt;
  return std::string(science::relativeUnitName(*unit));
}

// Each set's zero point, as the JSON table lists them.
py::list setsObject(const science::Prewhitening& result) {
  py::list sets;
  for (const science::SetZeroPoint& point : result.setZeroPoints) {
    py::dict set;
    set["set"] = point.name;
    set["observations"] = point.observations;
    set["zero_point"] = point.value;
    set["zero_point_error"] = point.error;
    // Both arms are made py::object because the conditional needs one common type; a set without a
    // Monte Carlo error gets None.
    set["zero_point_error_mc"] = point.monteCarloError ? py::object(py::float_(*point.monteCarloError)) : py::none();
    sets.append(set);
  }
  return sets;
}

// The values are matched to the request's members by position, so their order here has to follow
// the declaration of PrewhitenRequest. The members fap and allowUnresolved are not filled; callers
// that take them as options set them on the returned request.
kit::PrewhitenRequest requestOf(double fmin, std::optional<double> fmax, double oversample,
                                std::optional<std::size_t> count, double snr, double box, double resolution,
                                std::size_t monteCarloRuns = 0, std::uint64_t seed = 1) {
  return {fmin, fmax, oversample, count, snr, box, resolution, monteCarloRuns, seed};
}

// 2. Tables: the batch table's rows as a dict of columns.

// A text of ours as a str: bytes that are not UTF-8 (a file name's) decoded
// as os.fsdecode does, so that os.fsencode gives the same bytes back.
py::str textObject(const std::string& text) {
  // A byte such as 0xE9 that is not valid UTF-8 becomes the lone surrogate U+DCE9 instead of an
  // error. The call returns a new reference, which reinterpret_steal takes over without counting
  // it again; a null result means that a Python error is already set.
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

// Tries the cell's types in turn and gives the matching Python object. A cell that holds none of
// the three becomes None.
py::object cellObject(const kit::BatchCell& cell) {
  if (const double* number = std::get_if<double>(&cell)) return py::float_(*number);
  if (const std::int64_t* count = std::get_if<std::int64_t>(&cell)) return py::int_(*count);
  if (const std::string* text = std::get_if<std::string>(&cell)) return textObject(*text);
  return py::none();
}

// Gives one tuple per row with the cells in the row's own order. The column names travel
// separately, from batchColumns, so a change to the cells' order has to be made there too. It
// builds Python objects, so callers run it after their GIL release has ended.
py::list rowsObject(const std::vector<kit::BatchRow>& rows) {
  py::list list;
  for (const kit::BatchRow& row : rows) {
    py::list cells;
    for (const kit::BatchCell& cell : row.cells) cells.append(cellObject(cell));
    list.append(py::tuple(cells));
  }
  return list;
}

// Turns the keyword options into one settings object that is then passed along for every series of
// a batch. An unknown mode, column option or unit is refused before any series is seen.
kit::BatchSettings batchSettingsOf(const std::string& mode, const py::dict& columns, double fmin, std::optional<double> fmax,
                                   double oversample, std::optional<std::size_t> count, double snr, double box,
                                   double resolution, std::int32_t frequencies, std::optional<std::size_t> observations,
                                   std::size_t mc, std::uint64_t seed, std::optional<double> epoch,
                                   std::optional<double> setGap, std::optional<std::string> normalize, double fap,
                                   bool allowUnresolved) {
  kit::BatchSettings settings;
  // "prewhiten" keeps the mode that a default BatchSettings starts with; only "sweep" changes it.
  if (mode == "sweep") {
    settings.mode = kit::BatchMode::Sweep;
  } else if (mode != "prewhiten") {
    throw py::value_error("mode must be 'prewhiten' or 'sweep', not '" + mode + "'");
  }
  // Values are taken through str(), so a column given as the number 3 becomes the text "3". None
  // would become the text "None", so an option that is not wanted has to be left out of the dict.
  // no_weights is the exception: it is cast from the value itself to a bool.
  for (const auto& [key, value] : columns) {
    const std::string name = py::str(key);
    const std::string choice = py::str(value);
    if (name == "time") settings.request.columns.time = choice;
    else if (name == "value") settings.request.columns.value = choice;
    else if (name == "error") settings.request.columns.error = choice;
    else if (name == "no_weights") settings.request.columns.noWeights = value.cast<bool>();
    else if (name == "set") settings.request.columns.set = choice;
    else throw py::type_error("unknown column option '" + name + "': use time, value, error, set or no_weights");
  }
  settings.request.observations = observations;
  settings.request.epoch = epoch;
  settings.request.setGap = setGap;
  settings.request.normalize = relativeUnitOf(normalize);
  // This replaces the whole prewhitening request, so fap and allowUnresolved have to be assigned
  // after it or they would be lost.
  settings.prewhiten = requestOf(fmin, fmax, oversample, count, snr, box, resolution, mc, seed);
  settings.prewhiten.fap = fap;
  settings.prewhiten.allowUnresolved = allowUnresolved;
  // Refused here, before any task starts, rather than in every series' row.
  kit::checkRequest(settings.prewhiten);
  // checkRequest sees only the prewhitening request, so this number is stored without a check
  // here.
  settings.frequencies = frequencies;
  return settings;
}

// 3. The functions.

py::dict inputObject(const kit::SeriesInput& input, const std::string& warnings) {
  // Builds Python objects and so needs the GIL. Texts pass through textObject because names taken
  // from a file need not be valid UTF-8.
  py::dict result;
  result["t"] = toArray(input.series.storedTimes);
  result["y"] = toArray(input.series.values);
  result["dy"] = input.series.errors.empty() ? py::object(py::none()) : py::object(toArray(input.series.errors));
  result["epoch"] = input.series.epoch;
  result["name"] = textObject(input.report.name);
  result["time_column"] = textObject(input.report.timeColumn);
  result["value_column"] = textObject(input.report.valueColumn);
  result["error_column"] = textObject(input.report.errorColumn);
  result["dropped"] = input.report.dropped;
  result["time_reference"] = textObject(input.report.timeReference);
  result["warnings"] = textObject(warnings);
  result["set_column"] = textObject(input.report.setColumn);
  result["unit"] = textObject(input.series.unit);
  // Each observation's set by name; None with one set.
  if (input.series.sets.empty()) {
    result["sets"] = py::none();
  } else {
    py::list sets;
    // `sets` holds for each observation an index from zero into setNames: the numbers 0, 0, 1 with
    // the names A and B give the list A, A, B.
    for (std::size_t number : input.series.sets) sets.append(textObject(input.series.setNames[number]));
    result["sets"] = sets;
  }
  return result;
}

// What to read of a file, the sets and their units included.
struct SetsAsked {
  // Callers fill this with a braced list in this order. `set` and `normalize` have the same type,
  // so swapping them would compile and go unnoticed.
  std::optional<std::string> set;
  std::optional<double> setGap;
  std::optional<std::string> normalize;
};

kit::SeriesRequest seriesRequestOf(std::optional<std::string> time, std::optional<std::string> value,
                                   std::optional<std::string> error, bool noWeights,
                                   std::optional<std::size_t> observations, std::optional<double> epoch,
                                   const SetsAsked& sets) {
  kit::SeriesRequest request;
  // A column that was not given is passed on as an empty text. The braces match the members by
  // position, the set's column last.
  request.columns = {time.value_or(""), value.value_or(""), error.value_or(""), noWeights, sets.set.value_or("")};
  request.observations = observations;
  request.epoch = epoch;
  request.setGap = sets.setGap;
  request.normalize = relativeUnitOf(sets.normalize);
  return request;
}

py::dict readFile(const std::string& path, std::optional<std::string> time, std::optional<std::string> value,
                  std::optional<std::string> error, bool noWeights, std::optional<std::size_t> observations,
                  std::optional<double> epoch, std::optional<std::string> set, std::optional<double> setGap,
                  std::optional<std::string> normalize) {
  // The request is built before the file is opened, so an unknown unit is reported without reading
  // anything.
  const kit::SeriesRequest request =
      seriesRequestOf(time, value, error, noWeights, observations, epoch, {set, setGap, normalize});
  // Warnings are collected in a stream and returned to Python as a text beside the data.
  std::ostringstream warnings;
  kit::SeriesInput input;
  {
    // The release ends with the block, also when readSeries throws, so the exception is translated
    // and the result built with the GIL held again.
    py::gil_scoped_release released;
    input = kit::readSeries(path, request, warnings);
  }
  return inputObject(input, warnings.str());
}

// One table of many series, told apart by the id column as dftkit batch
// --id-column tells them: a list of (id, what readFile gives), in the order
// the ids first appear; column numbers count as in the whole table.
py::list readGroups(const std::string& path, const std::string& idColumn, std::optional<std::string> time,
                    std::optional<std::string> value, std::optional<std::string> error, bool noWeights,
                    std::optional<std::size_t> observations, std::optional<double> epoch,
                    std::optional<std::string> set, std::optional<double> setGap,
                    std::optional<std::string> normalize) {
  // Not const, unlike in readFile, because the column choices are adjusted below once the id
  // column is known.
  kit::SeriesRequest request =
      seriesRequestOf(time, value, error, noWeights, observations, epoch, {set, setGap, normalize});
  // Holds plain C++ values only, so the groups can be gathered while the GIL is released and
  // turned into Python objects afterwards.
  struct Group {
    std::string id;
    kit::SeriesInput input;
    std::string warnings;
  };
  std::vector<Group> read;
  {
    py::gil_scoped_release released;
    // The table is read once, and both the search for the id column and the grouping work on these
    // same bytes.
    const std::string table = kit::inputBytes(path);
    const std::string name = kit::inputName(path);
    // The adjustment is made once, before the loop, as every group is read with the same request.
    request.columns = kit::choiceWithoutColumn(request.columns, kit::idColumnNumber(table, name, idColumn));
    for (kit::TableGroup& group : kit::groupTableRows(table, name, idColumn)) {
      std::ostringstream warnings;
      // The group's text is moved away here while its id is still needed below. Each group has its
      // own warnings stream, so a warning stays with its series. An exception from one group ends
      // the whole call, and no partial list is returned.
      kit::SeriesInput input = kit::seriesFromBytes(std::move(group.text), group.id, request, warnings);
      read.push_back({group.id, std::move(input), warnings.str()});
    }
  }
  py::list groups;
  for (const Group& group : read) groups.append(py::make_tuple(textObject(group.id), inputObject(group.input, group.warnings)));
  return groups;
}

py::tuple amplitudeSpectrum(const py::object& t, const py::object& y, const py::object& dy, double fmin,
                            std::optional<double> fmax, double oversample) {
  const science::DataSeries series = seriesOf(t, y, dy, std::nullopt);
  // The 4, 2 and 1 stand in the places of the S/N limit, the box and the resolution, which this
  // function does not offer as options; they equal the defaults bound for prewhiten below.
  const science::FrequencyGrid grid =
      kit::checkedSearchGrid(requestOf(fmin, fmax, oversample, std::nullopt, 4, 2, 1), series);
  std::vector<double> amplitudes;
  {
    py::gil_scoped_release released;
    amplitudes = science::amplitudeSpectrum(series.times, series.values, science::weightsOf(series), grid);
  }
  // The frequencies come from the same grid that was given to amplitudeSpectrum, so an index means
  // the same grid point in both arrays.
  std::vector<double> frequencies(grid.count);
  for (std::size_t i = 0; i < frequencies.size(); ++i) frequencies[i] = grid.at(i);
  return py::make_tuple(toArray(frequencies), toArray(amplitudes));
}

py::dict prewhiten(const py::object& t, const py::object& y, const py::object& dy, std::optional<std::size_t> count,
                   double snr, double box, double fmin, std::optional<double> fmax, double oversample, double resolution,
                   std::size_t mc, std::optional<std::uint64_t> seed, const py::object& sets,
                   std::optional<double> setGap, std::optional<std::string> normalize, double fap,
                   bool allowUnresolved) {
  // Only the gap and the unit are set, since the data come from arrays and there are no file
  // columns to choose.
  kit::SeriesRequest setsRequest;
  setsRequest.setGap = setGap;
  setsRequest.normalize = relativeUnitOf(normalize);
  const science::DataSeries series = seriesOf(t, y, dy, std::nullopt, sets, setsRequest);
  // Without a seed the request gets 1, so leaving it out is the same as passing seed=1.
  kit::PrewhitenRequest request = requestOf(fmin, fmax, oversample, count, snr, box, resolution, mc, seed.value_or(1));
  request.fap = fap;
  request.allowUnresolved = allowUnresolved;
  // The settings are derived from the request and the series together, so the series has to be
  // complete, with its sets settled, before this line.
  const science::PrewhitenSettings settings = kit::prewhitenSettings(request, series);
  science::Prewhitening result;
  std::vector<kit::BatchRow> rows;
  {
    py::gil_scoped_release released;
    result = science::prewhiten(series, settings);
    // The rows are plain C++ values and can be made without the GIL; rowsObject converts them
    // after the block.
    rows = kit::prewhitenRows("", series, result, settings);
  }
  py::dict out;
  out["columns"] = kit::batchColumns(kit::BatchMode::Prewhiten);
  out["rows"] = rowsObject(rows);
  out["series_epoch"] = series.epoch;
  out["epoch"] = kit::phaseEpoch(series, result);
  out["zero_point"] = result.zeroPoint;
  out["zero_point_error"] = result.zeroPointError;
  out["zero_point_error_mc"] =
      result.zeroPointMonteCarloError ? py::object(py::float_(*result.zeroPointMonteCarloError)) : py::none();
  out["residual_rms"] = result.residualRms;
  out["residuals"] = toArray(result.residuals);
  out["stop"] = kit::stopText(result, settings);
  out["range"] = science::rangeText(settings.grid.first, settings.range);
  py::list warnings;
  for (const kit::TermWarning& warning : kit::termWarnings(result, settings)) {
    py::dict item;
    item["kind"] = std::string(kit::warningName(warning.kind));
    // Terms are counted from zero in the warning and from one in the text, so term 0 is reported
    // as "f1". A warning without a term gets None.
    item["term"] = warning.term ? py::object(py::str("f" + std::to_string(*warning.term + 1))) : py::object(py::none());
    item["message"] = warning.message;
    warnings.append(item);
  }
  out["warnings"] = warnings;
  py::list terms;
  // Each tuple is frequency, amplitude, phase, the order modelAt unpacks. Together with
  // series_epoch, model_epoch and model_zero_point these terms are what model_at needs to compute
  // the curve again.
  for (const science::Sinusoid& term : result.model.terms) terms.append(py::make_tuple(term.frequency, term.amplitude, term.phase));
  out["terms"] = terms;
  out["model_zero_point"] = result.model.zeroPoint;
  out["model_epoch"] = result.model.epoch;
  out["sets"] = setsObject(result);
  out["unit"] = series.unit;
  return out;
}

// Evaluates a fitted model at any times, from the numbers prewhiten returned. `t` is on the
// caller's scale and the model counts from the series epoch: with an epoch of 2459000, the time
// 2459010.5 is evaluated at 10.5. The two epochs are separate arguments and must not be exchanged.
py::array_t<double> modelAt(const py::object& t, double seriesEpoch, double modelEpoch, double zeroPoint,
                            const std::vector<std::tuple<double, double, double>>& terms) {
  const DoubleArray times = column<DoubleArray>(t, "t", std::nullopt);
  science::SinusoidModel model{modelEpoch, zeroPoint, {}};
  for (const auto& [frequency, amplitude, phase] : terms) model.terms.push_back({frequency, amplitude, phase});
  // Allocated before the GIL is released, because creating an array needs it; the loop below only
  // reads and writes the buffers of existing arrays.
  py::array_t<double> curve(times.size());
  {
    py::gil_scoped_release released;
    for (py::ssize_t j = 0; j < times.size(); ++j) curve.mutable_data()[j] = model.at(times.data()[j] - seriesEpoch);
  }
  return curve;
}

// Works in 32-bit floats, and checkTimePrecision is not called here. The times should already be
// counted from an epoch near the data: 2459000.1 would become 2459000.
py::dict sweep(const py::object& t, const py::object& y, std::int32_t frequencies) {
  const FloatArray times = column<FloatArray>(t, "t", std::nullopt);
  const FloatArray measured = column<FloatArray>(y, "y", static_cast<std::size_t>(times.size()));
  std::vector<Sample> samples(static_cast<std::size_t>(times.size()));
  // Copied into plain samples so that the sweep does not touch Python's memory while the GIL is
  // released.
  for (std::size_t j = 0; j < samples.size(); ++j) samples[j] = {times.data()[j], measured.data()[j]};
  SampleSweep result;
  {
    py::gil_scoped_release released;
    // The threads as the dialogue takes them: DFTPERIOD_THREADS, else the
    // cores this process may use (one process bound to each core of a node
    // then sweeps on its own core alone).
    result = sweepSamples(samples, frequencies, blockWorkers(sweepThreads()));
  }
  // All four arrays have one entry per line of the result, so an index refers to the same line in
  // each.
  py::array_t<float> frequency(static_cast<py::ssize_t>(result.lines.size())), period(frequency.size()),
      power(frequency.size()), window(frequency.size());
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    frequency.mutable_data()[i] = result.lines[i].frequency;
    period.mutable_data()[i] = result.lines[i].period;
    power.mutable_data()[i] = result.lines[i].power;
    window.mutable_data()[i] = result.lines[i].window;
  }
  py::dict out;
  out["frequency"] = frequency;
  // Named period_column because the key "period" holds the single best period of the estimate.
  out["period_column"] = period;
  out["power"] = power;
  out["window"] = window;
  out["step"] = result.frequencyStep;
  // Without an estimate the keys "period" and "error" are absent rather than None, so the caller
  // has to test for them.
  if (result.estimate) {
    out["period"] = result.estimate->bestPeriod;
    out["error"] = result.estimate->periodError;
  }
  // A fault is returned as a report and a status beside the lines, not raised as an exception.
  // Both keys are absent when there was none.
  if (result.fault) {
    out["report"] = heldFaultReport(*result.fault);
    out["status"] = heldFaultStatus(*result.fault);
  }
  return out;
}

// Like batch_rows_for_file, but for arrays already in memory. Only the building of the series is
// guarded: data that are refused give a row with the reason, so one bad series does not stop a
// batch, while an exception from the computation reaches the caller.
py::list batchRowsForSeries(const std::string& id, const py::object& t, const py::object& y, const py::object& dy,
                            const kit::BatchSettings& settings, const py::object& sets) {
  science::DataSeries series;
  try {
    // The type and value errors thrown by column and its neighbours derive from std::exception as
    // the companion's own do, so both end up in the row.
    series = seriesOf(t, y, dy, settings.request.epoch, sets, settings.request);
  } catch (const std::exception& error) {
    return rowsObject({kit::unreadRow(settings, id, error.what())});
  }
  std::vector<kit::BatchRow> rows;
  {
    py::gil_scoped_release released;
    rows = kit::batchRowsForSeries(id, series, settings);
  }
  return rowsObject(rows);
}

}  // namespace
}  // namespace dft::python

PYBIND11_MODULE(_dftperiod, module) {
  using namespace dft::python;
  namespace kit = dft::kit;
  module.doc() = "The native part of dftperiod; use the dftperiod package.";
  // An exception of any other type leaves the lambda again, and pybind11 passes it to the next
  // translator.
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const kit::InputError& error) {
      // The message goes through textObject because it can contain a file name that is not UTF-8,
      // which PyErr_SetString would fail to decode. PyErr_SetObject takes its own reference, so
      // the temporary str may be destroyed at once.
      PyErr_SetObject(PyExc_ValueError, textObject(error.what()).ptr());
    } catch (const kit::SettingsError& error) {
      PyErr_SetObject(PyExc_ValueError, textObject(error.what()).ptr());
    }
  });

  // No constructor or attribute is exposed: Python gets the object from batch_settings and hands
  // it back unread. Pickling lets it travel to another process.
  py::class_<kit::BatchSettings>(module, "BatchSettings", "What a batch does to each series (see batch_settings).")
      .def(py::pickle([](const kit::BatchSettings& s) {
                        // The positions in this tuple are the format the second function reads by
                        // index, 0 for the mode to 21 for allowUnresolved. A new setting belongs
                        // at the end, with its index added below, so that the others keep theirs.
                        return py::make_tuple(s.mode == kit::BatchMode::Sweep ? "sweep" : "prewhiten", s.request.columns.time,
                                              s.request.columns.value, s.request.columns.error, s.request.columns.noWeights,
                                              s.request.observations, s.request.epoch, s.prewhiten.fmin, s.prewhiten.fmax,
                                              s.prewhiten.oversample, s.prewhiten.count, s.prewhiten.snr, s.prewhiten.box,
                                              s.prewhiten.resolution, s.frequencies, s.prewhiten.monteCarloRuns,
                                              s.prewhiten.seed, s.request.columns.set, s.request.setGap,
                                              normalizeName(s.request.normalize), s.prewhiten.fap,
                                              s.prewhiten.allowUnresolved);
                      },
                      [](const py::tuple& t) {
                        kit::BatchSettings s;
                        s.mode = t[0].cast<std::string>() == "sweep" ? kit::BatchMode::Sweep : kit::BatchMode::Prewhiten;
                        // The set's column is left empty here and filled from index 17 further
                        // down.
                        s.request.columns = {t[1].cast<std::string>(), t[2].cast<std::string>(), t[3].cast<std::string>(),
                                             t[4].cast<bool>(), ""};
                        s.request.observations = t[5].cast<std::optional<std::size_t>>();
                        s.request.epoch = t[6].cast<std::optional<double>>();
                        // Replaces the whole request, so the Monte Carlo runs, the seed, fap and
                        // allowUnresolved have to be restored after it.
                        s.prewhiten = {t[7].cast<double>(), t[8].cast<std::optional<double>>(), t[9].cast<double>(),
                                       t[10].cast<std::optional<std::size_t>>(), t[11].cast<double>(), t[12].cast<double>(),
                                       t[13].cast<double>()};
                        s.frequencies = t[14].cast<std::int32_t>();
                        s.prewhiten.monteCarloRuns = t[15].cast<std::size_t>();
                        s.prewhiten.seed = t[16].cast<std::uint64_t>();
                        s.request.columns.set = t[17].cast<std::string>();
                        s.request.setGap = t[18].cast<std::optional<double>>();
                        const auto normalize = t[19].cast<std::optional<std::string>>();
                        // The name was written by normalizeName from a valid unit, so it is looked
                        // up without the refusal that relativeUnitOf makes.
                        if (normalize) s.request.normalize = dft::science::relativeUnitNamed(*normalize);
                        s.prewhiten.fap = t[20].cast<double>();
                        s.prewhiten.allowUnresolved = t[21].cast<bool>();
                        return s;
                      }));

  // The names and defaults Python sees are set here and are matched to the C++ parameters by
  // position, so a new parameter needs its py::arg in the same place.
  module.def("read", &readFile, py::arg("path"), py::arg("time") = py::none(), py::arg("value") = py::none(),
             py::arg("error") = py::none(), py::arg("no_weights") = false, py::arg("observations") = py::none(),
             py::arg("epoch") = py::none(), py::arg("set") = py::none(), py::arg("set_gap") = py::none(),
             py::arg("normalize") = py::none());
  module.def("read_groups", &readGroups, py::arg("path"), py::arg("id_column"), py::arg("time") = py::none(),
             py::arg("value") = py::none(), py::arg("error") = py::none(), py::arg("no_weights") = false,
             py::arg("observations") = py::none(), py::arg("epoch") = py::none(), py::arg("set") = py::none(),
             py::arg("set_gap") = py::none(), py::arg("normalize") = py::none());
  module.def("amplitude_spectrum", &amplitudeSpectrum, py::arg("t"), py::arg("y"), py::arg("dy") = py::none(),
             py::kw_only(), py::arg("fmin") = 0.0, py::arg("fmax") = py::none(), py::arg("oversample") = 10.0);
  // Everything after dy must be passed by keyword. The keyword "set" fills the parameter called
  // sets.
  module.def("prewhiten", &prewhiten, py::arg("t"), py::arg("y"), py::arg("dy") = py::none(), py::kw_only(),
             py::arg("count") = py::none(), py::arg("snr") = 4.0, py::arg("box") = 2.0, py::arg("fmin") = 0.0,
             py::arg("fmax") = py::none(), py::arg("oversample") = 10.0, py::arg("resolution") = 1.0, py::arg("mc") = 0,
             py::arg("seed") = py::none(), py::arg("set") = py::none(), py::arg("set_gap") = py::none(),
             py::arg("normalize") = py::none(), py::arg("fap") = dft::science::DEFAULT_FAP,
             py::arg("allow_unresolved") = false);
  module.def("model_at", &modelAt, py::arg("t"), py::arg("series_epoch"), py::arg("model_epoch"), py::arg("zero_point"),
             py::arg("terms"));
  module.def("sweep", &sweep, py::arg("t"), py::arg("y"), py::arg("frequencies"));
  // The arguments up to observations have no default, so the Python side has to pass each of them,
  // None included.
  module.def("batch_settings", &batchSettingsOf, py::arg("mode"), py::arg("columns"), py::arg("fmin"), py::arg("fmax"),
             py::arg("oversample"), py::arg("count"), py::arg("snr"), py::arg("box"), py::arg("resolution"),
             py::arg("frequencies"), py::arg("observations"), py::arg("mc") = 0, py::arg("seed") = 1,
             py::arg("epoch") = py::none(), py::arg("set_gap") = py::none(), py::arg("normalize") = py::none(),
             py::arg("fap") = dft::science::DEFAULT_FAP, py::arg("allow_unresolved") = false);
  module.def("batch_columns", [](const std::string& mode) {
    // Any mode but "sweep" gives the prewhitening columns; a misspelt mode is refused by
    // batch_settings, not here.
    return kit::batchColumns(mode == "sweep" ? kit::BatchMode::Sweep : kit::BatchMode::Prewhiten);
  });
  module.def("batch_rows_for_file", [](const std::string& id, const std::string& path, const kit::BatchSettings& settings) {
    std::vector<kit::BatchRow> rows;
    {
      // The id and path are already C++ strings and the settings a C++ object, so nothing of
      // Python is touched until the rows are converted.
      py::gil_scoped_release released;
      rows = kit::batchRowsForFile(id, path, settings);
    }
    return rowsObject(rows);
  });
  // dy has no default here, so a series without errors is passed with dy=None.
  module.def("batch_rows_for_series", &batchRowsForSeries, py::arg("id"), py::arg("t"), py::arg("y"), py::arg("dy"),
             py::arg("settings"), py::arg("set") = py::none());
}
