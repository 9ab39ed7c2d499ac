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

class RowLines;

// One row as read. A value is handed out where it stands in its line, so
// the row stays valid until the next line is read; only a value that needs
// a change (a doubled quote) or whose line the row left behind is kept in
// the row's own store. A row is meant to be reused: its storage then grows
// once, to the largest row, and no value costs an allocation of its own.
class CifRowRead {
public:
    enum class Status { Complete, Slash, EndOfFile };
    Status status = Status::Complete;
    // The number of the last line the row read from (the line of the slash
    // that ended it, or the file's last line); 0 when it read none.
    long last_line = 0;

    std::size_t columns() const { return values_.size(); }
    // Whether column i holds a value: false for a null value (two commas in
    // a row) and for a column that the end of the row left unread.
    bool has(std::size_t i) const { return i < values_.size() && values_[i].present; }
    // The value of column i; empty when it has none.
    std::string_view text(std::size_t i) const {
        if (!has(i)) return std::string_view();
        const Value& v = values_[i];
        return std::string_view(v.stored ? store_.data() + v.offset : v.in_line, v.size);
    }
    // The line a message about column i names: the value's own line, or for
    // an unread column the line where the row stopped.
    long line_of(std::size_t i) const { return i < values_.size() && values_[i].line ? values_[i].line : last_line; }

private:
    friend void read_cif_row(RowLines& lines, std::size_t columns, CifRowRead& row);

    struct Value {
        const char* in_line = nullptr;  // where the value stands in its line
        std::size_t offset = 0;         // where it stands in store_, when stored
        std::size_t size = 0;
        long line = 0;                  // its line (or a null's); 0 = unread
        bool present = false;
        bool stored = false;
    };

    void start(std::size_t columns);
    // Copies the values of columns [from, to) that still point into their
    // line into the store, before that line is left.
    void keep(std::size_t from, std::size_t to);

    std::vector<Value> values_;
    std::string store_;
};

// The lines a row is read from, in file order.
class RowLines {
public:
    virtual ~RowLines() = default;
    // The next line and its number in the file; false at the end of the
    // file. The line stays valid until the next call.
    virtual bool next(std::string_view& line, long& number) = 0;
};

// Reads `columns` values into `row` from the lines that `lines` hands out,
// as many lines as the row takes, and no line after the row's last value.
void read_cif_row(RowLines& lines, std::size_t columns, CifRowRead& row);

// How the text of a number reads: as a value; not as a number; or as a
// number that its type does not hold.
enum class NumberRead { Read, NotANumber, OutOfRange };

// A decimal integer with an optional sign, nothing else; out of range beyond
// an int. The value is set only when the text reads.
NumberRead read_free_integer(std::string_view text, int& value);
// A decimal real with optional sign, decimal point and exponent (E or D);
// out of range beyond the largest float. A nonzero number too small for any
// float reads as not a number.
NumberRead read_free_real(std::string_view text, float& value);

// The same, for a caller that needs no reason: nothing when the text does
// not read.
std::optional<int> parse_free_integer(std::string_view text);
std::optional<float> parse_free_real(std::string_view text);

}  // namespace varnex
