// prewhiten's table of terms in the format asked for, each made by its own
// module: the compact text table, every column (--columns all), CSV, JSON,
// LaTeX and Markdown.
#pragma once

#include <string>

#include "dftkit/report/prewhiten_report.h"

namespace dft::kit {

/// Compact text: the heading, a note naming the error quoted, and one line
/// per term of name, frequency, sigma_f, period, amplitude, sigma_A, phase,
/// sigma_ph, S/N, FAP and mark, narrower than COMPACT_TABLE_WIDTH
/// columns for marks of up to 9 characters; the aliases and why the loop stopped after it.
std::string compactTable(const PrewhitenRun& run);

inline constexpr std::size_t COMPACT_TABLE_WIDTH = 100;

/// The table of `run` in `format`: Text compactTable, Wide and Csv
/// prewhitenTable, Json prewhitenJson, Latex and Markdown paper_table.h's.
std::string termTable(const PrewhitenRun& run, TableFormat format);

}  // namespace dft::kit
