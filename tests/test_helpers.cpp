// The shared helpers: fixed-width text, the free message format and the
// fixed-column record formatter.
#include <gtest/gtest.h>

#include "driver/fixed_text.h"
#include "driver/free_format.h"
#include "driver/number_format.h"

using namespace varnex;

// Assigning text to a FixedText pads it with blanks to its width or cuts it there, so "ABCDEFG" in
// five columns keeps "ABCDE"; trimmed() drops the trailing blanks again.
TEST(FixedText, CutsAndPadsOnAssignment) {
    FixedText<5> name("CA");
    EXPECT_EQ(name.view(), "CA   ");
    EXPECT_EQ(name.trimmed(), "CA");
    name = "ABCDEFG";
    EXPECT_EQ(name.view(), "ABCDE");
    FixedText<10> id("ALA");
    EXPECT_EQ(id.view(), "ALA       ");
}

// Names of different widths compare as if the shorter were padded with blanks, so "C1'" in five
// and six columns are equal, while case still matters.
TEST(FixedText, ComparesBlankPaddedAcrossWidthsAndCaseSensitively) {
    FixedText<5> atom("C1'");
    FixedText<6> bond("C1'");
    EXPECT_TRUE(atom == bond);
    EXPECT_TRUE(atom == "C1'");
    EXPECT_FALSE(atom == FixedText<6>("c1'"));
    // A 6-character bond name equals the 5-character atom name only when its
    // sixth character is blank.
    EXPECT_FALSE(FixedText<5>("ABCDE") == FixedText<6>("ABCDEF"));
    EXPECT_FALSE(FixedText<5>("CB") == FixedText<5>("CB1"));
}

// A default FixedText holds NUL characters rather than blanks, so it is not blank and equals
// neither "" nor any name; only one built from "" is blank.
TEST(FixedText, FreshFieldIsNulNotBlankAndEqualsNoName) {
    FixedText<5> fresh;
    EXPECT_FALSE(fresh.is_blank());
    EXPECT_FALSE(fresh == "");
    EXPECT_FALSE(fresh == "N");
    EXPECT_TRUE(FixedText<5>("").is_blank());
}

struct FreeFormatCase {
    const char* behaviour;
    std::vector<Item> items;
    std::vector<std::string> lines;
};

TEST(FreeFormat, LaysOutItemsOnEightyColumnLines) {
    // Filler plus the leading blank takes 71 columns, so a 10-column text (to column 81) or a
    // 12-column integer (to 83) moves to a new line; 67 b's plus a blank plus 12 columns end
    // exactly at 80 and stay.
    const std::string long_text(100, 'x');
    const std::string filler(70, 'a');
    const std::vector<FreeFormatCase> cases = {
        {"a record that starts with text starts with one blank", {"Hello", " world"}, {" Hello world"}},
        {"an integer is right-aligned in 12 columns", {"n = ", 42}, {" n =           42"}},
        {"a record that starts with an integer has no extra blank", {7, " x"}, {"           7 x"}},
        {"logicals are a blank and T or F", {"flag = ", true, false}, {" flag =  T F"}},
        {"a real takes 15 columns", {"x = ", 1.5f}, {" x =    1.500000    "}},
        {"a write without items is an empty line", {}, {""}},
        {"a text that does not fit starts a new line with one blank",
         {filler, "0123456789"},
         {" " + filler, " 0123456789"}},
        {"an integer that does not fit brings its own 12 columns to the new line",
         {filler, 5},
         {" " + filler, "           5"}},
        {"a text longer than a line is written whole on its own line",
         {"Reading: ", long_text},
         {" Reading: ", " " + long_text}},
        {"an item that exactly fills the line stays on it",
         {std::string(67, 'b'), 3},
         {" " + std::string(67, 'b') + "           3"}},
    };
    for (const FreeFormatCase& c : cases) EXPECT_EQ(free_format_lines(c.items), c.lines) << c.behaviour;
}

// Magnitudes below 0.1 or of 1.0e7 and more switch to the exponent form, as -0.094 and 1.0e7 show;
// 1234567 still fits seven digits and ends with a point.
TEST(FreeFormat, RealsHaveSevenSignificantDigitsInFifteenColumns) {
    const std::vector<std::pair<float, std::string>> cases = {
        {1.0f, "   1.000000    "},       {26.213f, "   26.21300    "},   {-0.966f, " -0.9660000    "},
        {0.1f, "  0.1000000    "},       {0.0f, "   0.000000    "},    {-0.094f, " -0.9400000E-01"},
        {1234567.0f, "   1234567.    "}, {1.0e7f, "  0.1000000E+08"},  {-2.5e-5f, " -0.2500000E-04"},
    };
    for (const auto& c : cases) EXPECT_EQ(free_real(c.first), c.second) << c.first;
}

// format_fixed(value, w, d) writes w columns with d decimals and fills all w with asterisks when
// the value needs more.
TEST(FixedRecord, WritesIntegerRealAndTextFields) {
    struct Case {
        float value;
        int w, d;
        std::string out;
    };
    const std::vector<Case> reals = {
        {1.5f, 10, 4, "    1.5000"},
        {0.25f, 10, 2, "      0.25"},  // a zero before the point below 1
        {-0.25f, 10, 4, "   -0.2500"},
        {-0.00001f, 10, 4, "   -0.0000"},  // a negative value that rounds to zero keeps its sign
        {0.03125f, 10, 4, "    0.0313"},   // an exact tie rounds away from zero
        {-0.03125f, 10, 4, "   -0.0313"},
        {123456.7f, 10, 4, "**********"},  // does not fit its field
        {0.1f, 10, 2, "      0.10"},
    };
    for (const Case& c : reals) EXPECT_EQ(format_fixed(c.value, c.w, c.d), c.out) << c.value;
    // 12345 needs five columns, so a width of 4 gives four asterisks.
    EXPECT_EQ(format_int(12345, 4), "****");
    EXPECT_EQ(format_int(-5, 5), "   -5");
    // The record joins its fields in call order: 4 + 1 + 5 + 5 + 5 + 10 gives 30 columns.
    EXPECT_EQ(FixedRecord().I(1, 4).X(1).A("CA", 5).A("C_ALI", 5).I(0, 5).F(0.0f, 10, 4).str(),
              "   1 CA   C_ALI    0    0.0000");
    // A with a width cuts the text to it; A without one writes the text as it is.
    EXPECT_EQ(FixedRecord().A("TOOLONGNAME", 5).A("|").str(), "TOOLO|");
}
