// All text that the program writes goes through this module.
//
// Messages use the free format: a record is a list of items (text, integers,
// logicals, reals) laid out on 80-column lines. The ".lib" and ".vrl" files
// and the few fixed-layout lines use the record formatter FixedRecord, one
// call per field, so that a field that does not fit its width is handled in
// one place.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "driver/fixedtext.h"

namespace varnex {

// One item of a free-format record.
class Item {
public:
    enum class Kind { Text, Integer, Logical, Real };

    Item(std::string_view s) : kind_(Kind::Text), text_(s) {}  // NOLINT: items convert implicitly
    Item(const char* s) : kind_(Kind::Text), text_(s) {}       // NOLINT
    Item(const std::string& s) : kind_(Kind::Text), text_(s) {}  // NOLINT
    template <std::size_t N>
    Item(const FixedText<N>& t) : kind_(Kind::Text), text_(t.view()) {}  // NOLINT
    Item(char c) : kind_(Kind::Text), text_(1, c) {}           // NOLINT
    Item(int v) : kind_(Kind::Integer), int_(v) {}             // NOLINT
    Item(bool v) : kind_(Kind::Logical), bool_(v) {}           // NOLINT
    Item(float v) : kind_(Kind::Real), real_(v) {}             // NOLINT
    Item(double) = delete;  // reals are single precision throughout
    Item(long) = delete;

    Kind kind() const { return kind_; }
    // The item as the free format writes it.
    std::string render() const;

private:
    Kind kind_;
    std::string text_;
    int int_ = 0;
    bool bool_ = false;
    float real_ = 0.0f;
};

// The lines of one free-format record, without line ends. A record without
// items is one empty line.
std::vector<std::string> free_format_lines(const std::vector<Item>& items);

// Write one free-format record to standard output.
void say(std::initializer_list<Item> items);
void say(const std::vector<Item>& items);

// Write one fixed-layout line to standard output, starting in column 1.
void say_fixed(const std::string& line);

// A real as the free format writes it: 15 columns, 7 significant digits.
std::string free_real(float v);

// Fixed-column records of the output files and of the fixed-layout lines.
//   I(v, w)    integer right-aligned in w columns (w asterisks if it does not fit)
//   F(v, w, d) real rounded to d decimals, right-aligned in w columns, "0"
//              before the point below 1, minus sign kept on a negative value
//              that rounds to zero (w asterisks if it does not fit)
//   A(s, w)    text cut or blank-padded to w columns
//   A(s)       text as it stands
//   X(n)       n blanks
class FixedRecord {
public:
    FixedRecord& I(int v, int w);
    FixedRecord& F(float v, int w, int d);
    FixedRecord& A(std::string_view s, int w);
    FixedRecord& A(std::string_view s);
    template <std::size_t N>
    FixedRecord& A(const FixedText<N>& t) { return A(t.view()); }
    FixedRecord& X(int n);
    const std::string& str() const { return line_; }

private:
    std::string line_;
};

// A text file of records, created or replaced. A file that cannot be
// created or written is a failure of the input and output layer.
class RecordFile {
public:
    // `what` names the file in the failure message ("residue library file").
    RecordFile(const std::string& path, const std::string& what);
    void write(const FixedRecord& record);
    void write(std::string_view text);
    void close();

private:
    std::string path_;
    std::string what_;
    std::ofstream out_;
};

// Format helpers behind FixedRecord, exposed for the tests.
std::string format_int(int v, int w);
std::string format_fixed(float v, int w, int d);

}  // namespace varnex
