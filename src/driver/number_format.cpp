#include "driver/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace varnex {

namespace {

std::string right_align(const std::string& s, int w) {
    if (static_cast<int>(s.size()) >= w) return s;
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// ---------------------------------------------------------------------------
// Exact fast number formatting.
//
// Every real is written from the exact decimal value of its single-precision
// number. printf gets that right but pays for it with multi-precision
// arithmetic on every call; the fast path below gets the same digits with one
// multiplication in double precision wherever that multiplication is exact,
// and hands everything else to printf (the *_reference functions).
// ---------------------------------------------------------------------------

// The largest number of decimals for which |v| * 10^d is exact in double
// precision: a float's 24-bit significand times 5^12 (28 bits) needs 52 of
// the 53 bits, and the factor 2^12 only moves the exponent.
constexpr int kMaxExactDecimals = 12;
// Powers of ten from 10^0: exact in double precision up to 10^22, in 64 bits
// up to 10^19.
template <typename T, std::size_t N>
constexpr std::array<T, N> powers_of_ten() {
    std::array<T, N> p{};
    T x = 1;
    for (std::size_t i = 0; i < N; ++i, x *= 10) p[i] = x;
    return p;
}
constexpr std::array<double, kMaxExactDecimals + 1> kPow10 = powers_of_ten<double, kMaxExactDecimals + 1>();
constexpr std::array<std::uint64_t, 20> kPow10Int = powers_of_ten<std::uint64_t, 20>();
// 2^63: every scaled value below it converts to an unsigned 64-bit integer.
constexpr double kTwoTo63 = 9223372036854775808.0;

enum class Ties { AwayFromZero, ToEven };

// |v| x 10^d rounded to an integer, computed exactly; false where the fast
// path does not apply (the caller then goes through printf). For d >= 0 the
// product is exact in double precision, so the fraction and the tie between
// two integers are decided on the exact value. For d < 0 the value must be a
// whole number below 2^64 (every float from 2^23 on is), and the division is
// done in integers.
bool round_scaled(float v, int d, Ties ties, std::uint64_t& n) {
    const double a = std::fabs(static_cast<double>(v));
    if (d >= 0) {
        if (d > kMaxExactDecimals) return false;
        const double p = a * kPow10[static_cast<std::size_t>(d)];
        if (!(p < kTwoTo63)) return false;
        // The conversion cuts the fraction off (p is not negative), and the
        // whole part converts back exactly: from 2^52 on, p has no fraction.
        n = static_cast<std::uint64_t>(p);
        const double frac = p - static_cast<double>(n);  // exact: the low bits of p
        const bool odd = (n & 1U) != 0;
        if (frac > 0.5 || (frac == 0.5 && (ties == Ties::AwayFromZero || odd))) ++n;
        return true;
    }
    if (d < -19 || !(a < 2.0 * kTwoTo63) || std::floor(a) != a) return false;
    const std::uint64_t x = static_cast<std::uint64_t>(a);
    const std::uint64_t div = kPow10Int[static_cast<std::size_t>(-d)];
    const std::uint64_t half = div / 2;  // div is even: a power of ten from 10 on
    const std::uint64_t rem = x % div;
    n = x / div;
    if (rem > half || (rem == half && (ties == Ties::AwayFromZero || (n & 1U) != 0))) ++n;
    return true;
}

// "00", "01", ... "99": the digits are written two at a time.
struct DigitPairs {
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
    char text[200];
};
constexpr DigitPairs kDigitPairs;

// Writes n in decimal, at least `min_digits` digits (leading zeros), so that
// the text ends just before `end`; returns where it begins. Numbers that fit
// in 32 bits are best written with Unsigned = std::uint32_t, whose division
// by a constant takes fewer steps.
template <typename Unsigned>
char* write_digits(char* end, Unsigned n, int min_digits) {
    char* p = end;
    while (n >= 100) {
        const Unsigned pair = n % 100;
        n /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * pair, 2);
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * n, 2);
    } else {
        *--p = static_cast<char>('0' + n);
    }
    while (end - p < min_digits) *--p = '0';
    return p;
}

// Writes n / 10^d with its point and d decimals ("0" before the point below
// 1, the point last when d is 0), ending just before `end`; returns where it
// begins. d >= 0. (The loop runs to the first decimal's place rather than
// counting d: GCC 11 then sees that it stays in the buffer.)
template <typename Unsigned>
char* write_decimals(char* end, Unsigned n, int d) {
    char* const first_decimal = end - d;
    char* p = end;
    while (p != first_decimal) {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    *--p = '.';
    return write_digits(p, n, 1);
}

// Writes v in decimal with its minus sign, ending just before `end`; returns
// where it begins. The buffer must hold 11 characters.
char* write_int(char* end, int v) {
    const std::uint32_t magnitude =
        v < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::uint32_t>(v);
    char* p = write_digits(end, magnitude, 1);
    if (v < 0) *--p = '-';
    return p;
}

// A number right-aligned in the n columns at `field`, or n asterisks when it
// needs more.
void write_number_field(char* field, std::string_view text, std::size_t n) {
    if (text.size() > n) {
        std::memset(field, '*', n);
    } else {
        std::memset(field, ' ', n - text.size());
        std::memcpy(field + n - text.size(), text.data(), text.size());
    }
}

// The same at the end of a string.
void append_field(std::string& out, std::string_view text, int w) {
    const std::size_t n = static_cast<std::size_t>(w);
    const std::size_t at = out.size();
    out.resize(at + n);
    write_number_field(&out[at], text, n);
}

// The text of the printf path before it is fitted to a width: the exact
// decimal expansion of the value, rounded half away from zero at d decimals
// (printf would round an exact tie to even).
std::string fixed_text_reference(float v, int d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.80f", std::fabs(static_cast<double>(v)));
    std::string exact(buf);
    std::size_t point = exact.find('.');
    std::string intpart = exact.substr(0, point);
    std::string frac = exact.substr(point + 1);
    std::string digits = intpart + frac.substr(0, static_cast<std::size_t>(d));
    bool round_up = frac.size() > static_cast<std::size_t>(d) && frac[static_cast<std::size_t>(d)] >= '5';
    if (round_up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[static_cast<std::size_t>(i)];
    }
    std::string ip = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
    std::string fp = digits.substr(digits.size() - static_cast<std::size_t>(d));
    std::size_t nz = ip.find_first_not_of('0');
    ip = nz == std::string::npos ? "0" : ip.substr(nz);
    std::string s = ip + "." + fp;
    if (std::signbit(v)) s = "-" + s;
    return s;
}

// A finite real at d decimals, without padding: "-0.0500", "12.30", "0.5".
// Built in place by the exact fast path; the printf path only for what that
// cannot take (more than 12 decimals, or a value too large for 64 bits once
// scaled).
class FixedNumber {
public:
    FixedNumber(float v, int d) {
        std::uint64_t n = 0;
        if (d >= 0 && round_scaled(v, d, Ties::AwayFromZero, n)) {
            char* const end = buf_ + sizeof buf_;
            char* p = n <= UINT32_MAX ? write_decimals(end, static_cast<std::uint32_t>(n), d) : write_decimals(end, n, d);
            if (std::signbit(v)) *--p = '-';
            text_ = std::string_view(p, static_cast<std::size_t>(end - p));
        } else {
            slow_ = fixed_text_reference(v, d);
            text_ = slow_;
        }
    }
    FixedNumber(const FixedNumber&) = delete;
    FixedNumber& operator=(const FixedNumber&) = delete;
    std::string_view view() const { return text_; }

private:
    // At most 19 digits (the scaled value is below 2^63), the point and the sign.
    char buf_[24];
    std::string slow_;
    std::string_view text_;
};

}  // namespace

std::string free_real_reference(float v) {
    // 15 columns, 7 significant digits. Zero, and a value that rounds to a
    // magnitude from 0.1 up to below 10,000,000, is written in fixed form:
    // right-aligned in 11 columns with as many decimals as the 7 digits leave
    // ("0.1000000", "26.21300", "1234567." with its point), then four blanks.
    // Any other value is written in exponent form, right-aligned in all 15
    // columns: "0." and the 7 digits, "E", the exponent's sign and its two
    // digits ("0.1000000E+08", "-0.2500000E-04"). Not-a-number and the
    // infinities are written as words. This is the reference for free_real,
    // which gets the same text without printf wherever it can.
    if (std::isnan(v)) return right_align("NaN", 15);
    if (std::isinf(v)) return right_align(v < 0 ? "-Infinity" : "Infinity", 15);
    char buf[64];
    if (v == 0.0f) {
        std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(v));
        return right_align(buf, 11) + "    ";
    }
    // Seven significant digits and the decimal exponent of the rounded value.
    std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(v));
    std::string e(buf);
    std::size_t epos = e.find('e');
    int exp10 = std::atoi(e.c_str() + epos + 1) + 1;  // v = 0.ddddddd x 10^exp10
    if (exp10 >= 0 && exp10 <= 7) {
        std::snprintf(buf, sizeof buf, "%.*f", 7 - exp10, static_cast<double>(v));
        std::string f(buf);
        if (exp10 == 7) f += '.';
        return right_align(f, 11) + "    ";
    }
    std::string digits;
    for (std::size_t i = 0; i < epos; ++i)
        if (e[i] >= '0' && e[i] <= '9') digits += e[i];
    std::snprintf(buf, sizeof buf, "%s0.%sE%c%02d", v < 0 ? "-" : "", digits.c_str(),
                  exp10 < 0 ? '-' : '+', std::abs(exp10));
    return right_align(buf, 15);
}

namespace {

// The seven significant digits of a nonzero finite v as printf rounds them
// (to nearest, an exact tie to even), and the decimal exponent of the rounded
// value: |v| ~ 0.ddddddd x 10^exp10. False where the fast path does not apply.
bool seven_digits(float v, std::uint64_t& digits, int& exp10) {
    int exp2 = 0;
    std::frexp(std::fabs(static_cast<double>(v)), &exp2);  // |v| = f x 2^exp2, 0.5 <= f < 1
    // log10(2) = 0.30103. The guess may be one short, and rounding may carry
    // into one more digit; the loop mends both.
    exp10 = static_cast<int>(std::floor((exp2 - 1) * 0.30103)) + 1;
    for (int tries = 0; tries < 4; ++tries) {
        if (!round_scaled(v, 7 - exp10, Ties::ToEven, digits)) return false;
        if (digits >= 10000000U) {
            ++exp10;
        } else if (digits < 1000000U) {
            --exp10;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string free_real(float v) {
    if (!std::isfinite(v)) return free_real_reference(v);
    if (v == 0.0f) return std::signbit(v) ? "  -0.000000    " : "   0.000000    ";
    std::uint64_t digits = 0;
    int exp10 = 0;
    if (!seven_digits(v, digits, exp10)) return free_real_reference(v);
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    if (exp10 >= 0 && exp10 <= 7) {
        // Fixed form, 11 columns and four blanks: "0.1234567", "12.34567", "1234567."
        p = write_decimals(p, digits, 7 - exp10);
        if (v < 0) *--p = '-';
        std::string s(static_cast<std::size_t>(11 - (end - p)), ' ');
        s.append(p, end);
        s.append(4, ' ');
        return s;
    }
    // Exponent form in 15 columns: "0.1234567E-05"
    const int e = exp10 < 0 ? -exp10 : exp10;
    p = write_digits(p, static_cast<std::uint64_t>(e), 2);
    *--p = exp10 < 0 ? '-' : '+';
    *--p = 'E';
    p = write_decimals(p, digits, 7);  // "0." and the seven digits
    if (v < 0) *--p = '-';
    std::string s(static_cast<std::size_t>(15 - (end - p)), ' ');
    s.append(p, end);
    return s;
}

std::string format_int(int v, int w) {
    char buf[12];
    char* const end = buf + sizeof buf;
    const char* const begin = write_int(end, v);
    std::string s;
    append_field(s, std::string_view(begin, static_cast<std::size_t>(end - begin)), w);
    return s;
}

std::string format_fixed(float v, int w, int d) {
    if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
    const FixedNumber text(v, d);
    std::string s;
    append_field(s, text.view(), w);
    return s;
}

std::string format_fixed_reference(float v, int w, int d) {
    if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
    const std::string s = fixed_text_reference(v, d);
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return right_align(s, w);
}

char* FixedRecord::extend(std::size_t n) {
    const std::size_t at = size_;
    if (long_line_.empty() && n <= kInPlace - at) {
        size_ += n;
        return in_place_ + at;
    }
    if (long_line_.empty()) long_line_.assign(in_place_, at);
    long_line_.append(n, ' ');
    size_ = long_line_.size();
    return &long_line_[at];
}

void FixedRecord::number_field(std::string_view text, int w) {
    const std::size_t n = static_cast<std::size_t>(w);
    write_number_field(extend(n), text, n);
}

namespace {

// The characters that a number written right behind would run into: digits,
// letters and the point.
class ValueCharacters {
public:
    constexpr ValueCharacters() : part_of_a_value_() {
        for (char c = '0'; c <= '9'; ++c) part_of_a_value_[static_cast<unsigned char>(c)] = true;
        for (char c = 'A'; c <= 'Z'; ++c) part_of_a_value_[static_cast<unsigned char>(c)] = true;
        for (char c = 'a'; c <= 'z'; ++c) part_of_a_value_[static_cast<unsigned char>(c)] = true;
        part_of_a_value_[static_cast<unsigned char>('.')] = true;
    }
    constexpr bool part_of_a_value(char c) const { return part_of_a_value_[static_cast<unsigned char>(c)]; }

private:
    bool part_of_a_value_[256];
};
constexpr ValueCharacters kValueCharacters;

}  // namespace

int FixedRecord::room(int w) const {
    if (size_ == 0) return w;
    return kValueCharacters.part_of_a_value(data()[size_ - 1]) ? w - 1 : w;
}

void FixedRecord::note_misfit(std::string_view what, const std::string& value, const std::string& why,
                              const std::string& limit) {
    if (!misfit_.empty()) return;
    const std::string subject = subject_kind_ + subject_name_;
    misfit_ = std::string(what) + " " + value + (subject.empty() ? "" : " of " + subject) + " " + why;
    misfit_limit_ = limit;
}

FixedRecord& FixedRecord::I(int v, int w, std::string_view what) {
    char buf[12];
    char* const end = buf + sizeof buf;
    const char* const begin = write_int(end, v);
    const std::string_view digits(begin, static_cast<std::size_t>(end - begin));
    const int r = room(w);
    if (static_cast<int>(digits.size()) > r) note_integer_misfit(digits, v < 0, r, what);
    number_field(digits, w);
    return *this;
}

void FixedRecord::note_integer_misfit(std::string_view digits, bool negative, int r, std::string_view what) {
    // The widest values that the field holds: r digits, or a minus sign and
    // r - 1 digits.
    const std::string nines(static_cast<std::size_t>(negative ? std::max(r - 1, 0) : r), '9');
    note_misfit(what, std::string(digits), negative ? "is too small for its field" : "is too large for its field",
                negative ? "(at least " + (nines.empty() ? std::string("0") : "-" + nines) + ")"
                         : "(at most " + (nines.empty() ? std::string("0") : nines) + ")");
}

// The message names the value as a field of 64 columns shows it.
constexpr std::size_t kMessageColumns = 64;

FixedRecord& FixedRecord::F(float v, int w, int d, std::string_view what) {
    const int r = room(w);
    if (!std::isfinite(v)) {
        note_misfit(what, std::string(trim_left(free_real(v))), "is not a finite number", "");
        std::memset(extend(static_cast<std::size_t>(w)), '*', static_cast<std::size_t>(w));
        return *this;
    }
    const FixedNumber number(v, d);
    const std::string_view text = number.view();
    if (static_cast<int>(std::min(text.size(), kMessageColumns)) > r) note_real_misfit(text, r, d, what);
    number_field(text, w);
    return *this;
}

namespace {

// The largest float whose text at d decimals takes at most `columns`
// columns; false when not even zero fits. Positive floats are ordered as
// their bit patterns, and the text of a larger one is never shorter: a
// binary search over the patterns finds it.
bool largest_fitting_float(int columns, int d, float& limit) {
    auto fits = [&](std::uint32_t bits) {
        float x = 0.0f;
        std::memcpy(&x, &bits, sizeof x);
        return static_cast<int>(FixedNumber(x, d).view().size()) <= columns;
    };
    const float largest = std::numeric_limits<float>::max();
    std::uint32_t lo = 0;  // 0.0f
    std::uint32_t hi = 0;
    std::memcpy(&hi, &largest, sizeof hi);
    if (!fits(lo)) return false;
    if (fits(hi)) {
        lo = hi;
    } else {
        // fits(lo) holds and fits(hi) does not.
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (fits(mid)) lo = mid;
            else hi = mid;
        }
    }
    std::memcpy(&limit, &lo, sizeof limit);
    return true;
}

}  // namespace

void FixedRecord::note_real_misfit(std::string_view text, int r, int d, std::string_view what) {
    const std::string value = text.size() <= kMessageColumns ? std::string(text) : std::string(kMessageColumns, '*');
    // The limit is the widest single-precision value that the field holds,
    // written with the field's decimals: a decimal such as 9999.9999 has no
    // float of its own, and the float nearest to it rounds past the field.
    // A negative value gives one of its r columns to its sign.
    const bool negative = value[0] == '-';
    float widest = 0.0f;
    std::string limit;
    if (largest_fitting_float(negative ? r - 1 : r, d, widest)) {
        const FixedNumber widest_text(widest, d);
        limit = negative ? "(at least -" + std::string(widest_text.view()) + ")"
                         : "(at most " + std::string(widest_text.view()) + ")";
    }
    note_misfit(what, value, negative ? "is too small for its field" : "is too large for its field", limit);
}

FixedRecord& FixedRecord::A(std::string_view s, int w, std::string_view what) {
    const std::string_view text = trim_right(s);
    if (static_cast<int>(text.size()) > w)
        note_misfit(what, std::string(text), "is too long for its field",
                    "(at most " + std::to_string(w) + " characters)");
    const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(w));
    char* field = extend(static_cast<std::size_t>(w));
    std::memcpy(field, s.data(), n);
    std::memset(field + n, ' ', static_cast<std::size_t>(w) - n);
    return *this;
}

FixedRecord& FixedRecord::A(std::string_view s) {
    if (!s.empty()) std::memcpy(extend(s.size()), s.data(), s.size());
    return *this;
}

FixedRecord& FixedRecord::X(int n) {
    std::memset(extend(static_cast<std::size_t>(n)), ' ', static_cast<std::size_t>(n));
    return *this;
}

}  // namespace varnex
