/*
 * Splits the lines of an mmCIF loop row into values and checks the text of numbers. LineScanner
 * tokenises a single line, and read_cif_row builds a new one for each line it pulls from RowLines.
 * It places each value or null into the next column until every column is filled, a slash ends the
 * row or the lines run out. parse_free_integer and parse_free_real trim blanks, check the form of
 * the text themselves and leave the conversion to std::from_chars, which must use every remaining
 * character.
 */
#include "driver/cifrow.h"

#include <charconv>
#include <climits>
#include <cstdlib>

namespace varnex {

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// Tokeniser states of one line: between values, or after a value (where one
// comma may still separate it from the next).
class LineScanner {
public:
    explicit LineScanner(std::string_view s) : s_(s) {}

    enum class Token { Value, Null, Slash, EndOfLine };

    Token next(std::string& value) {
        skip_blanks();
        if (pos_ >= s_.size()) return Token::EndOfLine;
        char c = s_[pos_];
        if (c == ',') {
            // A comma where a value should start is a null value, unless it
            // is the one separator that follows the previous value.
            ++pos_;
            // Example: a,,b gives a value, then this separator, then a null for the second comma,
            // then b.
            if (after_value_) {
                after_value_ = false;
                return next(value);
            }
            return Token::Null;
        }
        after_value_ = false;
        // The slash is not consumed; the caller stops reading the row here.
        if (c == '/') return Token::Slash;
        value.clear();
        // A quote counts only at the start of a value; inside an unquoted value, as in O5', it is
        // an ordinary character.
        if (c == '\'' || c == '"') {
            read_quoted(c, value);
        } else {
            while (pos_ < s_.size() && !is_blank_char(s_[pos_]) && s_[pos_] != ',' && s_[pos_] != '/')
                value += s_[pos_++];
        }
        // A quoted value sets this too, so text straight after the closing quote, as in 'ab'cd,
        // reads as a second value cd.
        after_value_ = true;
        return Token::Value;
    }

private:
    void skip_blanks() {
        while (pos_ < s_.size() && is_blank_char(s_[pos_])) ++pos_;
    }
    // Starts past the opening quote; an empty pair '' gives a present, empty value, unlike a null.
    void read_quoted(char quote, std::string& value) {
        ++pos_;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == quote) {
                // Example: 'it''s' reads as it's.
                if (pos_ < s_.size() && s_[pos_] == quote) {
                    value += quote;
                    ++pos_;
                    continue;
                }
                return;
            }
            value += c;
        }
        // An unclosed quote takes the rest of the line.
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    // Set between a value and the one comma that may follow it; a fresh scanner starts without it,
    // so a comma that opens a line is a null even when the previous line ended with a value.
    bool after_value_ = false;
};

}  // namespace

// With columns 0 the loop never runs: the row comes back Complete with last_line 0 and no line
// taken.
CifRowRead read_cif_row(RowLines& lines, std::size_t columns) {
    CifRowRead r;
    r.values.assign(columns, std::nullopt);
    r.value_lines.assign(columns, 0);
    std::size_t col = 0;
    while (col < columns) {
        std::string_view text;
        long number = 0;
        // Running out of lines mid-row keeps the columns read so far and marks the row EndOfFile.
        if (!lines.next(text, number)) {
            r.status = CifRowRead::Status::EndOfFile;
            return r;
        }
        r.last_line = number;
        LineScanner scan(text);
        std::string value;
        bool line_done = false;
        // Once the last column is filled, the rest of the line is not scanned, so any further text
        // on it, a slash included, is dropped and the next row starts on the next line.
        while (!line_done && col < columns) {
            switch (scan.next(value)) {
                case LineScanner::Token::Value:
                    r.value_lines[col] = number;
                    r.values[col++] = value;
                    break;
                // A null keeps its empty optional but records its line, so line_of names where it
                // stood.
                case LineScanner::Token::Null: r.value_lines[col++] = number; break;
                case LineScanner::Token::Slash: r.status = CifRowRead::Status::Slash; return r;
                // A blank or empty line adds no value and just moves on to the next one.
                case LineScanner::Token::EndOfLine: line_done = true; break;
            }
        }
    }
    return r;
}

std::optional<int> parse_free_integer(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank_char(text[b])) ++b;
    while (e > b && is_blank_char(text[e - 1])) --e;
    // std::from_chars takes no leading '+', so one is skipped here before the rest is handed over.
    if (b < e && text[b] == '+') {
        ++b;
        // One sign only: "+-5" is not an integer.
        if (b < e && (text[b] == '+' || text[b] == '-')) return std::nullopt;
    }
    // Empty text, all blanks or a lone "+" is not an integer.
    if (b >= e) return std::nullopt;
    // Parsing into long long lets a value past int still read, so the check below can reject it,
    // e.g. 3000000000; text past long long makes from_chars fail.
    long long v = 0;
    auto res = std::from_chars(text.data() + b, text.data() + e, v);
    // The parse must reach the trimmed end: 12ab or 1 2 is rejected.
    if (res.ec != std::errc() || res.ptr != text.data() + e) return std::nullopt;
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<float> parse_free_real(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank_char(text[b])) ++b;
    while (e > b && is_blank_char(text[e - 1])) --e;
    std::string t = text.substr(b, e - b);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    // After one '+' is dropped, a second one or nothing left means no number.
    if (t.empty() || t[0] == '+') return std::nullopt;
    // Only digits, one sign, a point and an exponent: no "inf", "nan" or hex.
    bool digit_seen = false;
    for (char& c : t) {
        // A Fortran-style D exponent becomes E, so 1.5D3 reads as 1500.
        if (c == 'd' || c == 'D') c = 'E';
        if (c >= '0' && c <= '9') digit_seen = true;
        else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
    }
    // A digit is required, so a lone point or sign never reaches from_chars.
    if (!digit_seen) return std::nullopt;
    float v = 0.0f;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    // A value beyond float's range makes from_chars report an error, and a sign in the middle, as
    // in 1-2, leaves text unparsed; both give nothing.
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

}  // namespace varnex
