// The headers of a FITS file checked before cfitsio reads them. cfitsio
// trusts a header: a damaged one can overflow its buffers, or make the sizes
// it computes wrap or exceed the file, so every header is read here first
// card by card and every size it implies is checked against the file.
#pragma once

#include <cstddef>
#include <string_view>

namespace dft::kit {

/// FITS files are made of blocks of this many bytes.
inline constexpr std::size_t FITS_BLOCK_BYTES = 2880;

/// `bytes` rounded up to whole blocks: wholeFitsBlocks(2881) == 5760.
inline std::size_t wholeFitsBlocks(std::size_t bytes) {
  return (bytes + FITS_BLOCK_BYTES - 1) / FITS_BLOCK_BYTES * FITS_BLOCK_BYTES;
}

/// Checks each HDU of `bytes` (a file beginning "SIMPLE  =") in turn: the
/// header in whole 2,880-byte blocks of 80-byte cards that parseFitsCard
/// accepts, ending in END; the mandatory keywords in their places (SIMPLE or
/// XTENSION, BITPIX, NAXIS, NAXISn, then PCOUNT, GCOUNT and for a table
/// TFIELDS) with values in their ranges; an HDU of a kind whose size cfitsio
/// computes as we do (no random groups; IMAGE, TABLE or BINTABLE, one group,
/// a heap only in a binary table); TFORMn of every column, their widths
/// adding up to NAXIS1; the keywords read as text (TTYPEn, TFORMn, TUNITn,
/// EXTNAME, ...) in quotes, those read as numbers (TSCALn, TZEROn, BJDREFI,
/// ...) numbers; the data's size without overflow and within the file.
/// Returns the bytes the HDUs span, what cfitsio may be shown: anything after
/// the last HDU that does not begin another is left out.
/// Throws InputError naming `name`:
/// "LC.FITS: damaged FITS header: card 9 of HDU 2: TTYPE1 holds \"TIME...\", which is neither a text in quotes nor a number",
/// "LC.FITS is cut short: its table needs 74880 bytes, the file has 7000".
std::size_t checkFitsHeaders(std::string_view bytes, std::string_view name);

}  // namespace dft::kit
