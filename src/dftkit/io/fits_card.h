// One 80-byte card of a FITS header read by the standard's fixed layout:
// the keyword in bytes 1-8, "= " in bytes 9-10 for a card with a value, the
// value and its comment after. Read by us before cfitsio is given a header,
// so that what cfitsio parses is always well formed.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dft::kit {

inline constexpr std::size_t FITS_CARD_BYTES = 80;

/// What a card's value is; Undefined for a value card with nothing in its
/// value field, None for a commentary card (COMMENT, HISTORY, blank, no "= ").
enum class FitsValueKind { None, Undefined, Text, Logical, Integer, Real, Complex };

/// A card: its keyword (trailing blanks removed), what its value is, and the
/// value's text: for a text the characters between the quotes with '' made
/// one quote, for any other value its token ("T", "-32", "1.5E3").
struct FitsCard {
  std::string keyword;
  FitsValueKind kind = FitsValueKind::None;
  std::string value;
  /// The value as an integer; none when it is no integer or beyond 64 bits.
  std::optional<std::int64_t> integer() const;
};

/// A card that breaks the layout; what() says how, for a message that
/// names the card: "TTYPE1 holds a text that is not in quotes".
class FitsCardFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the 80 bytes of `card`. Throws FitsCardFault for a byte that is not
/// printable ASCII, a keyword of other characters than A-Z, 0-9, '-' and '_'
/// (or with a blank inside), a text without its closing quote or with more
/// after it than a comment, and an unquoted value that is no logical, integer,
/// real or complex number. parseFitsCard("NAXIS   =                    2 / axes"
/// padded to 80) gives {"NAXIS", Integer, "2"}.
FitsCard parseFitsCard(std::string_view card);

}  // namespace dft::kit
