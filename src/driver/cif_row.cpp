#include "driver/cif_row.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace varnex {

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// What a character means to an unquoted value: a blank or tab separates it
// from the next, a comma or slash ends it too.
class CharClasses {
public:
    constexpr CharClasses() : ends_value_() {
        ends_value_[static_cast<unsigned char>(' ')] = true;
        ends_value_[static_cast<unsigned char>('\t')] = true;
        ends_value_[static_cast<unsigned char>(',')] = true;
        ends_value_[static_cast<unsigned char>('/')] = true;
    }
    constexpr bool ends_value(char c) const { return ends_value_[static_cast<unsigned char>(c)]; }

private:
    bool ends_value_[256];
};
constexpr CharClasses kClasses;

// Tokeniser states of one line: between values, or after a value (where one
// comma may still separate it from the next).
class LineScanner {
public:
    explicit LineScanner(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

    enum class Token { Value, Null, Slash, EndOfLine };

    // A value is handed out as `value`, a view into the line; a quoted value
    // with a doubled quote is unescaped onto the end of `store` instead, and
    // `stored` says so.
    Token next(std::string_view& value, std::string& store, bool& stored) {
        stored = false;
        for (;;) {
            while (p_ != end_ && is_blank_char(*p_)) ++p_;
            if (p_ == end_) return Token::EndOfLine;
            if (*p_ != ',') break;
            // A comma where a value should start is a null value, unless it
            // is the one separator that follows the previous value.
            ++p_;
            if (!after_value_) return Token::Null;
            after_value_ = false;
        }
        after_value_ = false;
        const char c = *p_;
        if (c == '/') return Token::Slash;
        if (c == '\'' || c == '"') {
            stored = read_quoted(c, value, store);
        } else {
            const char* begin = p_;
            while (p_ != end_ && !kClasses.ends_value(*p_)) ++p_;
            value = std::string_view(begin, static_cast<std::size_t>(p_ - begin));
        }
        after_value_ = true;
        return Token::Value;
    }

private:
    // Returns true when the value went to the store.
    bool read_quoted(char quote, std::string_view& value, std::string& store) {
        const char* begin = ++p_;
        const char* close = static_cast<const char*>(std::memchr(begin, quote, static_cast<std::size_t>(end_ - begin)));
        if (!close) {
            // An unclosed quote takes the rest of the line.
            value = std::string_view(begin, static_cast<std::size_t>(end_ - begin));
            p_ = end_;
            return false;
        }
        if (close + 1 == end_ || close[1] != quote) {
            value = std::string_view(begin, static_cast<std::size_t>(close - begin));
            p_ = close + 1;
            return false;
        }
        // Two quotes in a row stand for one.
        while (p_ != end_) {
            const char c = *p_++;
            if (c == quote) {
                if (p_ != end_ && *p_ == quote) {
                    store += quote;
                    ++p_;
                    continue;
                }
                return true;
            }
            store += c;
        }
        return true;
    }

    const char* p_;
    const char* end_;
    bool after_value_ = false;
};

// Whether a well-formed decimal text ([-]digits[.digits][(e|E)[+-]digits],
// not zero) stands for a value of at least 1: the decimal exponent of its
// first nonzero digit, counted from the point, plus its exponent part. The
// exponent is read up to a bound far beyond every float.
bool at_least_one(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    long before_point = 0;      // digits before the point
    long first_nonzero = -1;    // index of the first nonzero digit among all digits
    long digits = 0;
    bool point = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            point = true;
            continue;
        }
        if (first_nonzero < 0 && t[i] != '0') first_nonzero = digits;
        ++digits;
        if (!point) ++before_point;
    }
    long exponent = 0;
    if (i < t.size()) {
        ++i;
        const bool negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        for (; i < t.size(); ++i)
            if (exponent < 1000000) exponent = exponent * 10 + (t[i] - '0');
        if (negative) exponent = -exponent;
    }
    if (first_nonzero < 0) return false;
    // The value lies in [10^(order - 1), 10^order).
    const long order = before_point - first_nonzero + exponent;
    return order > 0;
}

// The float that the whole of [first, last) spells. A text that spells a
// number beyond the largest float is out of range. One that spells a
// nonzero number too small for any float (one that would read as zero) is
// not taken as a number at all, as the readers have always done; the small
// numbers that a float still holds (subnormal ones) are read.
NumberRead whole_float(const char* first, const char* last, float& value) {
    float v = 0.0f;
    auto res = std::from_chars(first, last, v);
    if (res.ptr != last) return NumberRead::NotANumber;
    if (res.ec == std::errc::result_out_of_range)
        return at_least_one(std::string_view(first, static_cast<std::size_t>(last - first))) ? NumberRead::OutOfRange
                                                                                              : NumberRead::NotANumber;
    if (res.ec != std::errc()) return NumberRead::NotANumber;
    value = v;
    return NumberRead::Read;
}

// The common form of a coordinate, [-]digits[.digits], read at once when
// its digits make an integer of at most 2^24 with at most ten of them after
// the point. That integer and the power of ten are both exact floats, so
// their quotient is the correctly rounded value, the very float that
// from_chars gives. Any other text: nothing, and from_chars reads it.
std::optional<float> short_decimal(std::string_view t) {
    static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    constexpr std::uint32_t kLargestExact = 16777216;  // 2^24
    const char* p = t.data();
    const char* end = p + t.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint32_t digits = 0;
    std::size_t decimals = 0;
    bool point = false;
    bool digit_seen = false;
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit <= 9) {
            digits = digits * 10 + digit;
            if (digits > kLargestExact) return std::nullopt;
            if (point) ++decimals;
            digit_seen = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit_seen || decimals >= sizeof kPowersOfTen / sizeof kPowersOfTen[0]) return std::nullopt;
    const float v = static_cast<float>(digits) / kPowersOfTen[decimals];
    return negative ? -v : v;
}

}  // namespace

void CifRowRead::start(std::size_t columns) {
    status = Status::Complete;
    last_line = 0;
    // Only what tells a value from none is reset: the rest of an entry is
    // read only when it holds a value.
    values_.resize(columns);
    for (Value& v : values_) {
        v.present = false;
        v.line = 0;
    }
    store_.clear();
}

void CifRowRead::keep(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        Value& v = values_[i];
        if (!v.present || v.stored) continue;
        v.offset = store_.size();
        store_.append(v.in_line, v.size);
        v.stored = true;
        v.in_line = nullptr;
    }
}

void read_cif_row(RowLines& lines, std::size_t columns, CifRowRead& r) {
    r.start(columns);
    std::size_t col = 0;
    std::size_t line_first = 0;  // the first column read from the current line
    while (col < columns) {
        // The values of the line before point into it: they move to the
        // row's store before the next line replaces it.
        r.keep(line_first, col);
        line_first = col;
        std::string_view text;
        long number = 0;
        if (!lines.next(text, number)) {
            r.status = CifRowRead::Status::EndOfFile;
            return;
        }
        r.last_line = number;
        LineScanner scan(text);
        bool line_done = false;
        while (!line_done && col < columns) {
            std::string_view value;
            const std::size_t store_size = r.store_.size();
            bool stored = false;
            switch (scan.next(value, r.store_, stored)) {
                case LineScanner::Token::Value: {
                    CifRowRead::Value& v = r.values_[col++];
                    v.line = number;
                    v.present = true;
                    v.stored = stored;
                    if (stored) {
                        v.offset = store_size;
                        v.size = r.store_.size() - store_size;
                    } else {
                        v.in_line = value.data();
                        v.size = value.size();
                    }
                    break;
                }
                case LineScanner::Token::Null: r.values_[col++].line = number; break;
                case LineScanner::Token::Slash: r.status = CifRowRead::Status::Slash; return;
                case LineScanner::Token::EndOfLine: line_done = true; break;
            }
        }
    }
}

NumberRead read_free_integer(std::string_view text, int& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank_char(text[b])) ++b;
    while (e > b && is_blank_char(text[e - 1])) --e;
    if (b < e && text[b] == '+') {
        ++b;
        // One sign only: "+-5" is not an integer.
        if (b < e && (text[b] == '+' || text[b] == '-')) return NumberRead::NotANumber;
    }
    const bool negative = b < e && text[b] == '-';
    if (negative) ++b;
    if (b >= e) return NumberRead::NotANumber;
    for (std::size_t i = b; i < e; ++i)
        if (static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0') > 9) return NumberRead::NotANumber;
    // Digits only: a value that an int does not hold is out of range,
    // however long the run of digits.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t v = 0;
    for (std::size_t i = b; i < e; ++i) {
        v = v * 10 + (static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0'));
        if (v > limit) return NumberRead::OutOfRange;
    }
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(v)) : static_cast<int>(v);
    return NumberRead::Read;
}

std::optional<int> parse_free_integer(std::string_view text) {
    int v = 0;
    if (read_free_integer(text, v) != NumberRead::Read) return std::nullopt;
    return v;
}

NumberRead read_free_real(std::string_view text, float& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank_char(text[b])) ++b;
    while (e > b && is_blank_char(text[e - 1])) --e;
    std::string_view t = text.substr(b, e - b);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || t[0] == '+') return NumberRead::NotANumber;
    if (std::optional<float> v = short_decimal(t)) {
        value = *v;
        return NumberRead::Read;
    }
    // Only digits, one sign, a point and an exponent: no "inf", "nan" or hex.
    bool digit_seen = false;
    bool d_exponent = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') digit_seen = true;
        else if (c == 'd' || c == 'D') d_exponent = true;
        else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') return NumberRead::NotANumber;
    }
    if (!digit_seen) return NumberRead::NotANumber;
    if (!d_exponent) return whole_float(t.data(), t.data() + t.size(), value);
    // A D exponent reads as an E exponent. The text is rewritten in a copy
    // on the stack; a text longer than that copy holds goes to the heap.
    char local[64];
    std::string long_copy;
    char* copy = local;
    if (t.size() > sizeof local) {
        long_copy.assign(t);
        copy = long_copy.data();
    }
    for (std::size_t i = 0; i < t.size(); ++i) copy[i] = (t[i] == 'd' || t[i] == 'D') ? 'E' : t[i];
    return whole_float(copy, copy + t.size(), value);
}

std::optional<float> parse_free_real(std::string_view text) {
    float v = 0.0f;
    if (read_free_real(text, v) != NumberRead::Read) return std::nullopt;
    return v;
}

}  // namespace varnex
