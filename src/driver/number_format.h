// Numbers as the program writes them, and the fixed-column records of the
// output files and of the fixed-layout lines. Every real is written from the
// exact decimal value of its single-precision number, so that coordinates
// come out the same to the last printed digit on every machine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "driver/fixed_text.h"

namespace varnex {

// A real as the free format writes it: 15 columns, 7 significant digits.
std::string free_real(float v);

// Fixed-column records of the output files and of the fixed-layout lines.
//   I(v, w)    integer right-aligned in w columns
//   F(v, w, d) real rounded to d decimals, right-aligned in w columns, "0"
//              before the point below 1, minus sign kept on a negative value
//              that rounds to zero
//   A(s, w)    text blank-padded to w columns
//   A(s)       text as it stands
//   X(n)       n blanks
// A number fits its field when it leaves a blank in front of it, so that it
// never runs into the number before it (a field that starts the line may be
// filled); a text fits when it needs no more than its w columns. The first
// field that does not fit is remembered with the name the writer gave it, and
// a RecordFile (driver/output/record_file.h) refuses the record; the line
// itself then holds asterisks (or the cut text) in that field.
class FixedRecord {
public:
    FixedRecord() = default;
    // `subject` names what the record describes in the message about a field
    // that does not fit ("the atom C1").
    explicit FixedRecord(std::string subject) : subject_name_(std::move(subject)) {}
    // The subject in two parts, put together only for a message: a fixed
    // text ("the atom ") and a name (short enough to be kept in place).
    FixedRecord(const char* subject_kind, std::string_view subject_name)
        : subject_kind_(subject_kind), subject_name_(subject_name) {}

    // `what` names the field in that message ("atom number").
    FixedRecord& I(int v, int w, std::string_view what = "number");
    FixedRecord& F(float v, int w, int d, std::string_view what = "number");
    FixedRecord& A(std::string_view s, int w, std::string_view what = "text");
    FixedRecord& A(std::string_view s);
    template <std::size_t N>
    FixedRecord& A(const FixedText<N>& t) { return A(t.view()); }
    FixedRecord& X(int n);

    std::string_view view() const { return std::string_view(data(), size_); }
    std::string str() const { return std::string(view()); }

    bool fits() const { return misfit_.empty(); }
    // The first field that does not fit, as the middle of a message: "atom
    // number 10000 of the atom QB is too large for its field"; empty when
    // every field fits. `misfit_limit` is what the field holds: "(at most
    // 9999)".
    const std::string& misfit() const { return misfit_; }
    const std::string& misfit_limit() const { return misfit_limit_; }

private:
    // A record is built in the object itself: the lines of the output files
    // are short (a library atom line has 85 columns), many, and each built
    // once. Only a longer line moves to the heap.
    static constexpr std::size_t kInPlace = 128;

    const char* data() const { return long_line_.empty() ? in_place_ : long_line_.data(); }
    // n more columns at the end of the line, for the caller to fill.
    char* extend(std::size_t n);
    // A number's text right-aligned in w columns, or w asterisks when it needs more.
    void number_field(std::string_view text, int w);
    // Columns that a number may fill: all of them at the start of the line or
    // after a blank, else one less.
    int room(int w) const;
    void note_misfit(std::string_view what, const std::string& value, const std::string& why,
                     const std::string& limit);
    // The messages of a number that does not fit, kept out of the way of
    // the fields that do.
    [[gnu::cold]] void note_integer_misfit(std::string_view digits, bool negative, int r, std::string_view what);
    [[gnu::cold]] void note_real_misfit(std::string_view text, int r, int d, std::string_view what);

    char in_place_[kInPlace];
    std::string long_line_;  // the whole line, once it no longer fits in place
    std::size_t size_ = 0;
    const char* subject_kind_ = "";
    std::string subject_name_;
    std::string misfit_;
    std::string misfit_limit_;
};

// Format helpers behind FixedRecord, exposed for the tests.
std::string format_int(int v, int w);
std::string format_fixed(float v, int w, int d);

// free_real and format_fixed build their digits with exact integer and
// double-precision arithmetic where it is exact, and fall back to these plain
// printf versions elsewhere; the tests hold the two to the same text.
std::string free_real_reference(float v);
std::string format_fixed_reference(float v, int w, int d);

}  // namespace varnex
