// The fast number formatting against the printf path it replaces: the same
// text for every value class that could go wrong (exact ties, values next to
// a power of ten or to a field limit, the ends of the float range, negative
// zero, subnormals, NaN and infinities) in every field the writers use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "driver/fixed_text.h"
#include "driver/number_format.h"

using namespace varnex;

namespace {

float from_bits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// v and its `n` neighbours on each side.
void add_neighbours(std::vector<float>& values, float v, int n) {
    float up = v, down = v;
    values.push_back(v);
    for (int i = 0; i < n; ++i) {
        up = std::nextafter(up, std::numeric_limits<float>::infinity());
        down = std::nextafter(down, -std::numeric_limits<float>::infinity());
        values.push_back(up);
        values.push_back(down);
    }
}

// Values of every kind, with both signs.
std::vector<float> special_values() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 from_bits(0x007FFFFFu),  // the largest subnormal
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max(),
                                 inf,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 from_bits(0x7FC12345u),  // a NaN with a payload
                                 0.5f,
                                 1.0f,
                                 9.5f,
                                 0.05f,
                                 0.95f,
                                 2.5e-5f,
                                 4.5e-5f,
                                 1234567.5f,
                                 1234568.5f,
                                 9999999.5f,
                                 16777216.0f,
                                 16777217.0f};
    // Where 2^63 / 10^d lies the fast path hands over to printf.
    for (int d = 0; d <= 13; ++d) add_neighbours(values, static_cast<float>(9223372036854775808.0 / std::pow(10.0, d)), 2);
    add_neighbours(values, 18446744073709551616.0f, 2);  // 2^64
    // Every power of ten in the float range, and the values that round up to
    // it at 1 to 7 decimals or at 7 significant digits.
    for (int k = -45; k <= 38; ++k) {
        const double p = std::pow(10.0, k);
        add_neighbours(values, static_cast<float>(p), 4);
        for (int d = 1; d <= 7; ++d) add_neighbours(values, static_cast<float>(p - 0.5 * std::pow(10.0, -d)), 3);
        add_neighbours(values, static_cast<float>(p * (1.0 - 0.5e-7)), 3);
    }
    // The limits of the fields: "9999.9999" after a number, "99999.9999" at
    // the start of a line, "-999.9999", and the same at 2 and 1 decimals.
    for (double limit : {9999.99995, 99999.99995, 999.99995, 9999999.995, 999999.995, 99999.995, 99999999.95, 99.95, 9.95, 0.95})
        add_neighbours(values, static_cast<float>(limit), 8);
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) values.push_back(-values[i]);
    return values;
}

// Every exact tie at d decimals in [-limit, limit]: x * 10^d = n + 1/2 holds
// for a binary fraction x exactly when x is an odd multiple of 2^-(d+1).
std::vector<float> ties(int d, double limit) {
    std::vector<float> values;
    const double step = std::ldexp(1.0, -(d + 1));
    for (double x = step; x <= limit; x += 2 * step) {
        values.push_back(static_cast<float>(x));
        values.push_back(static_cast<float>(-x));
    }
    return values;
}

// Bit patterns drawn evenly from the whole float range (NaNs, infinities and
// subnormals included).
std::vector<float> random_values(std::size_t n, std::uint32_t seed) {
    std::mt19937 bits(seed);
    std::vector<float> values;
    for (std::size_t i = 0; i < n; ++i) values.push_back(from_bits(static_cast<std::uint32_t>(bits())));
    return values;
}

// Uniform values inside the fields, where coordinates live.
std::vector<float> coordinates(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> within(-20000.0f, 120000.0f);
    std::vector<float> values;
    for (std::size_t i = 0; i < n; ++i) values.push_back(within(gen));
    return values;
}

struct Field {
    int w, d;
};
// Every real field of the writers, and the 64 columns in which a refused
// value is named.
const Field kFields[] = {{10, 4}, {10, 2}, {4, 1}, {32, 2}, {64, 4}, {64, 2}, {64, 1}};

std::string hex(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
    return buf;
}

}  // namespace

TEST(NumberFormat, FixedRealsMatchThePrintfPathInEveryWriterField) {
    std::vector<float> values = special_values();
    for (const std::vector<float>& more : {random_values(40000, 12), coordinates(20000, 34)})
        values.insert(values.end(), more.begin(), more.end());
    for (const Field& f : kFields)
        for (float v : values) ASSERT_EQ(format_fixed(v, f.w, f.d), format_fixed_reference(v, f.w, f.d)) << hex(v) << " F" << f.w << "." << f.d;
}

TEST(NumberFormat, ExactTiesRoundAwayFromZeroLikeThePrintfPath) {
    for (int d : {1, 2, 4}) {
        // Every tie up to 2000 at 4 decimals (1/32 apart), up to 8000 at 2 and 1.
        for (float v : ties(d, d == 4 ? 2000.0 : 8000.0)) {
            ASSERT_EQ(format_fixed(v, 64, d), format_fixed_reference(v, 64, d)) << hex(v) << " at " << d;
            ASSERT_EQ(format_fixed(v, 10, d), format_fixed_reference(v, 10, d)) << hex(v) << " at " << d;
        }
    }
    // The printf path rounds a tie away from zero, not to even.
    EXPECT_EQ(format_fixed(0.125f, 10, 2), "      0.13");
    EXPECT_EQ(format_fixed(-0.375f, 10, 2), "     -0.38");
    EXPECT_EQ(format_fixed(2.25f, 4, 1), " 2.3");
    // Not ties: the nearest floats lie just inside 0.00005 and 99.95.
    EXPECT_EQ(format_fixed(-0.00005f, 10, 4), "   -0.0000");
    EXPECT_EQ(format_fixed(-99.95f, 6, 1), " -99.9");
    EXPECT_EQ(format_fixed(-99.96f, 5, 1), "*****");  // -100.0 needs six columns
    EXPECT_EQ(format_fixed(-0.0f, 10, 4), "   -0.0000");
    EXPECT_EQ(format_fixed(0.5f, 10, 0), "        1.");
}

TEST(NumberFormat, FreeRealsMatchThePrintfPath) {
    std::vector<float> values = special_values();
    for (const std::vector<float>& more : {random_values(100000, 56), coordinates(20000, 78)})
        values.insert(values.end(), more.begin(), more.end());
    // Ties at the seventh significant digit: 0.ddddddd x 10^e with d = 7 - e
    // decimals (printf rounds these to even).
    for (int e = 1; e <= 7; ++e) {
        const int d = 7 - e;
        const double step = std::ldexp(1.0, -(d + 1));
        std::mt19937 gen(static_cast<std::uint32_t>(e));
        const double low = std::pow(10.0, e - 1), high = std::pow(10.0, e);
        std::uniform_real_distribution<double> where(low, high);
        for (int i = 0; i < 2000; ++i) {
            const double tie = (std::floor(where(gen) / (2 * step)) * 2 + 1) * step;
            if (tie >= high || static_cast<double>(static_cast<float>(tie)) != tie) continue;
            values.push_back(static_cast<float>(tie));
            values.push_back(static_cast<float>(-tie));
        }
    }
    for (float v : values) ASSERT_EQ(free_real(v), free_real_reference(v)) << hex(v);
    EXPECT_EQ(free_real(1234567.5f), "   1234568.    ");
    EXPECT_EQ(free_real(1234568.5f), "   1234568.    ");
    EXPECT_EQ(free_real(9999999.5f), "  0.1000000E+08");
    EXPECT_EQ(free_real(-0.0f), "  -0.000000    ");
    EXPECT_EQ(free_real(std::numeric_limits<float>::denorm_min()), "  0.1401298E-44");
}

TEST(NumberFormat, RecordFieldsFitAndRefuseByThePrintfText) {
    // After a number a real field keeps its first column blank; the record's
    // line and its verdict follow the printf text of the value.
    std::vector<float> values = special_values();
    for (const Field& f : kFields) {
        if (f.w == 64) continue;
        for (float v : values) {
            const FixedRecord r = FixedRecord("the atom A").I(1, 4).F(v, f.w, f.d, "x coordinate");
            const std::string text(trim_left(format_fixed_reference(v, 64, f.d)));
            ASSERT_EQ(r.str(), "   1" + format_fixed_reference(v, f.w, f.d)) << hex(v);
            const bool fits = std::isfinite(v) && static_cast<int>(text.size()) <= f.w - 1;
            ASSERT_EQ(r.fits(), fits) << hex(v) << " F" << f.w << "." << f.d;
            if (!fits && std::isfinite(v)) {
                ASSERT_EQ(r.misfit().rfind("x coordinate " + text + " of the atom A is too ", 0), 0U) << r.misfit();
            }
        }
    }
}

TEST(NumberFormat, IntegersMatchTheirDecimalTextInEveryWidth) {
    std::vector<int> values = {0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (int p = 1;; p *= 10) {
        for (int v : {p - 1, p, p + 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
        if (p == 1000000000) break;
    }
    for (int v : values)
        for (int w = 0; w <= 12; ++w) {
            const std::string digits = std::to_string(v);
            const std::string expected = static_cast<int>(digits.size()) > w
                                             ? std::string(static_cast<std::size_t>(w), '*')
                                             : std::string(static_cast<std::size_t>(w) - digits.size(), ' ') + digits;
            ASSERT_EQ(format_int(v, w), expected) << v << " in " << w;
            ASSERT_EQ(FixedRecord().X(1).I(v, w).str(), " " + expected) << v << " in " << w;
        }
    const FixedRecord min = FixedRecord("the atom A").I(std::numeric_limits<int>::min(), 11, "atom number");
    EXPECT_EQ(min.str(), "-2147483648");
    EXPECT_TRUE(min.fits());
    const FixedRecord refused = FixedRecord("the atom A").I(1, 1).I(std::numeric_limits<int>::min(), 11, "atom number");
    EXPECT_EQ(refused.misfit(), "atom number -2147483648 of the atom A is too small for its field");
    EXPECT_EQ(refused.misfit_limit(), "(at least -999999999)");
}
