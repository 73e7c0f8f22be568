// Test support: a light curve written as a FITS file by cfitsio itself, laid
// out as space photometry delivers one (an empty primary HDU, then a binary
// table LIGHTCURVE with TIME, SAP_FLUX, PDCSAP_FLUX, PDCSAP_FLUX_ERR and
// QUALITY, the time reference in its header).
#pragma once

#include <fitsio.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dft::testing {

struct LightCurveRow {
  double time;
  float flux;  ///< PDCSAP_FLUX; SAP_FLUX is the same plus 100
  float error;
  int quality;
};

/// Writes `rows` to `path`, replacing it. Throws std::runtime_error when cfitsio fails.
inline void writeLightCurve(const std::string& path, const std::vector<LightCurveRow>& rows) {
  int status = 0;
  fitsfile* file = nullptr;
  const std::string replacing = "!" + path;
  fits_create_file(&file, replacing.c_str(), &status);
  fits_create_img(file, BYTE_IMG, 0, nullptr, &status);
  char* types[] = {const_cast<char*>("TIME"), const_cast<char*>("SAP_FLUX"), const_cast<char*>("PDCSAP_FLUX"),
                   const_cast<char*>("PDCSAP_FLUX_ERR"), const_cast<char*>("QUALITY")};
  char* forms[] = {const_cast<char*>("D"), const_cast<char*>("E"), const_cast<char*>("E"), const_cast<char*>("E"),
                   const_cast<char*>("J")};
  char* units[] = {const_cast<char*>("BJD - 2457000, days"), const_cast<char*>("e-/s"), const_cast<char*>(" e-/s "),
                   const_cast<char*>("e-/s"), const_cast<char*>("")};
  fits_create_tbl(file, BINARY_TBL, 0, 5, types, forms, units, "LIGHTCURVE", &status);
  long whole = 2457000;
  double fraction = 0;
  fits_write_key(file, TLONG, "BJDREFI", &whole, "integer part of BJD reference", &status);
  fits_write_key(file, TDOUBLE, "BJDREFF", &fraction, "fraction of the day", &status);
  fits_write_key(file, TSTRING, "TIMESYS", const_cast<char*>("TDB"), "time system", &status);
  std::vector<double> times;
  std::vector<float> sap, pdcsap, errors;
  std::vector<int> quality;
  for (const LightCurveRow& row : rows) {
    times.push_back(row.time);
    sap.push_back(row.flux + 100);
    pdcsap.push_back(row.flux);
    errors.push_back(row.error);
    quality.push_back(row.quality);
  }
  const auto count = static_cast<LONGLONG>(rows.size());
  fits_write_col(file, TDOUBLE, 1, 1, 1, count, times.data(), &status);
  fits_write_col(file, TFLOAT, 2, 1, 1, count, sap.data(), &status);
  fits_write_col(file, TFLOAT, 3, 1, 1, count, pdcsap.data(), &status);
  fits_write_col(file, TFLOAT, 4, 1, 1, count, errors.data(), &status);
  fits_write_col(file, TINT, 5, 1, 1, count, quality.data(), &status);
  fits_close_file(file, &status);
  if (status != 0) throw std::runtime_error("cfitsio could not write " + path + ": status " + std::to_string(status));
}

}  // namespace dft::testing
