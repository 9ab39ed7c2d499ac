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
#include <string_view>
#include <vector>

namespace varnex {

struct CifRowRead {
    enum class Status { Complete, Slash, EndOfFile };
    Status status = Status::Complete;
    // One entry per column; an empty optional is a column that a null value
    // (two commas in a row) or the end of the row left unread.
    std::vector<std::optional<std::string>> values;
    // The number, in the file, of the line each column's value (or null)
    // stands on; 0 for a column the row left unread.
    std::vector<long> value_lines;
    // The number of the last line the row read from (the line of the slash
    // that ended it, or the file's last line); 0 when it read none.
    long last_line = 0;

    // The line a message about column i names: the value's own line, or for
    // an unread column the line where the row stopped.
    long line_of(std::size_t i) const { return i < value_lines.size() && value_lines[i] ? value_lines[i] : last_line; }
};

// The lines a row is read from, in file order.
class RowLines {
public:
    virtual ~RowLines() = default;
    // The next line and its number in the file; false at the end of the file.
    virtual bool next(std::string_view& line, long& number) = 0;
};

// Read `columns` values from the lines that `lines` hands out, as many lines
// as the row takes.
CifRowRead read_cif_row(RowLines& lines, std::size_t columns);

// A decimal integer with an optional sign, nothing else.
std::optional<int> parse_free_integer(const std::string& text);
// A decimal real with optional sign, decimal point and exponent (E or D).
std::optional<float> parse_free_real(const std::string& text);

}  // namespace varnex
