// Free-form reading of one row of an mmCIF loop table.
//
// Values are separated by blanks (or tabs), or by one comma with optional
// blanks around it. A value may be enclosed in apostrophes or double quotes,
// and then holds blanks, commas and slashes; two enclosing quotes in a row
// stand for one. An unquoted value ends at a blank, comma or slash. A slash
// outside quotes ends the row. When a line ends before the row has all its
// values, the reading goes on with the next line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace varnex {

struct CifRowRead {
    enum class Status { Complete, Slash, EndOfFile };
    Status status = Status::Complete;
    // One entry per column; an empty optional is a column that a null value
    // (two commas in a row) or the end of the row left unread.
    std::vector<std::optional<std::string>> values;
    // Index of the line after the last line the row used.
    std::size_t next_line = 0;
};

// Read `columns` values starting at lines[first_line].
CifRowRead read_cif_row(const std::vector<std::string>& lines, std::size_t first_line, std::size_t columns);

// A decimal integer with an optional sign, nothing else.
std::optional<int> parse_free_integer(const std::string& text);
// A decimal real with optional sign, decimal point and exponent (E or D).
std::optional<float> parse_free_real(const std::string& text);

}  // namespace varnex
