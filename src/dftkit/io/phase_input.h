// What the phase picture draws: a phase file as the dialogue writes it, or
// any series the input layer reads, its times folded by a period.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dftkit/io/real_records.h"
#include "dftkit/io/series_input.h"

namespace dft::kit {

/// The records to draw, and whether they were folded here.
struct PhaseInput {
  std::vector<PhaseLine> lines;
  bool folded = false;  ///< the file held times, folded by the period
  std::string valueUnit;  ///< a series' unit as its file states it (SeriesReport); empty: unknown
};

/// Reads the file at `path`, a table's or FITS file's columns as `request`
/// chooses them (--time, --value, --observations). With `period`, a table or
/// FITS file is a series of times, folded by it from prewhiten's phase zero
/// (the middle of the span, or request.epoch when given): phase = frac((t -
/// t0) / P), in double precision; the dialogue's records are folded so when
/// their first column leaves [-1, 1], and are its phase file, drawn as it is
/// (the period naming the fold), when it does not. Without a period a first
/// column within [-1, 1] is drawn as phases, and any other is refused: "D.DAT:
/// its first column runs from 0.5 to 99.5 days, not phases within [-1, 1];
/// give --period P to fold its times".
/// Throws InputError.
PhaseInput readPhaseInput(const std::string& path, std::optional<double> period, std::ostream& warnings,
                          const SeriesRequest& request = {});

/// Phases in [0, 1) of `times` folded by `period` from `origin`, by default
/// the first time: foldedPhases({10, 12.5, 15.5}, 2) == {0, 0.25, 0.75},
/// foldedPhases({10, 12.5}, 2, 9.5) == {0.25, 0.5}.
std::vector<double> foldedPhases(const std::vector<double>& times, double period,
                                 std::optional<double> origin = std::nullopt);

}  // namespace dft::kit
