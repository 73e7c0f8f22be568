// The read statements of one unit for a loop that reads it many times.
#pragma once

#include <span>

#include "recordio/free_form_reader.h"
#include "recordio/inline_record.h"
#include "recordio/text_unit.h"

namespace dft {

/// The unit is found once; a file unit's common records are read inline
/// (readRecordInline), the others by readFreeForm on its text. reader.read(t)
/// is readUnit(unitNumber, t), failures included, while the unit stays
/// connected as it was when the reader was made: UnitReader(DATA_UNIT).read(sample).
class UnitReader {
 public:
  explicit UnitReader(int unitNumber) : unitNumber_(unitNumber), source_(unitRecordSource(unitNumber)) {}

  [[gnu::always_inline]] void read(std::span<const FreeTarget> targets) const {
    if (source_ == nullptr) return readUnit(unitNumber_, targets);
    if (!readRecordInline(*source_, targets)) readFreeForm(*source_, targets);
  }

 private:
  int unitNumber_;
  RecordSource* source_;  ///< nullptr: a device, read as readUnit reads it
};

}  // namespace dft
