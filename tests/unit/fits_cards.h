// Test support: FITS files built card by card, so that a test can damage any
// card cfitsio itself would refuse to write. A small light curve (TIME and
// FLUX as doubles, four rows) in a binary table after an empty primary HDU.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dft::testing {

/// "NAXIS   = 2": the keyword padded to 8 bytes, "= ", the value, the card padded to 80.
inline std::string fitsCard(const std::string& keyword, const std::string& value) {
  std::string card = keyword;
  card.resize(8, ' ');
  card += "= " + value;
  card.resize(80, ' ');
  return card;
}

/// The cards of a header, END appended, padded with blanks to whole 2,880-byte blocks.
inline std::string fitsHeader(const std::vector<std::string>& cards) {
  std::string header;
  for (const std::string& card : cards) header += card;
  header += std::string("END").append(77, ' ');
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  return header;
}

inline std::vector<std::string> primaryCards() {
  return {fitsCard("SIMPLE", "T"), fitsCard("BITPIX", "8"), fitsCard("NAXIS", "0"), fitsCard("EXTEND", "T")};
}

/// The table's cards: card 1 XTENSION, 4 NAXIS1, 5 NAXIS2, 8 TFIELDS, 9 TTYPE1, 10 TFORM1, 11 TTYPE2, 12 TFORM2, 13 EXTNAME.
inline std::vector<std::string> tableCards() {
  return {fitsCard("XTENSION", "'BINTABLE'"), fitsCard("BITPIX", "8"),      fitsCard("NAXIS", "2"),
          fitsCard("NAXIS1", "16"),           fitsCard("NAXIS2", "4"),      fitsCard("PCOUNT", "0"),
          fitsCard("GCOUNT", "1"),            fitsCard("TFIELDS", "2"),     fitsCard("TTYPE1", "'TIME'"),
          fitsCard("TFORM1", "'D'"),          fitsCard("TTYPE2", "'FLUX'"), fitsCard("TFORM2", "'D'"),
          fitsCard("EXTNAME", "'LIGHTCURVE'")};
}

/// Four rows (t, 10 + t) for t = 1..4 as big-endian doubles, padded to a block.
inline std::string tableData() {
  std::string data;
  for (int row = 1; row <= 4; ++row) {
    for (const double value : {double(row), 10.0 + row}) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      for (int shift = 56; shift >= 0; shift -= 8) data += static_cast<char>((bits >> shift) & 0xFF);
    }
  }
  data.resize(2880, '\0');
  return data;
}

/// The whole file: primary header, the table's header of `table` cards, its data.
inline std::string fitsFileOf(const std::vector<std::string>& table) {
  return fitsHeader(primaryCards()) + fitsHeader(table) + tableData();
}

}  // namespace dft::testing
