// Fixed-width, blank-padded text fields.
//
// Every name and label of the component tables and the residue entry is a
// fixed-width field: a shorter value is padded with blanks, a longer one is
// cut. Fields of different widths compare blank-padded and case-sensitively,
// so a 5-character atom name equals a 6-character bond atom name that holds
// the same letters. A default-constructed field holds NUL characters: it is
// neither blank nor equal to any name that comes from an input file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnex {

// Blank-padded comparison of two texts of any widths.
bool padded_equal(std::string_view a, std::string_view b);

// The text without its trailing blanks.
std::string_view trim_right(std::string_view s);

// The text without its leading blanks.
std::string_view trim_left(std::string_view s);

// Whether the text begins with prefix, character for character (no blank
// padding: see padded_equal for that).
inline bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A control character: one below the blank, or the delete. None may stand in
// a fixed-column line or a file name the program writes.
inline bool is_control_char(char c) {
    const unsigned char code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
}

template <std::size_t N>
class FixedText {
public:
    FixedText() { chars_.fill('\0'); }
    FixedText(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
    FixedText(const char* s) { assign(s); }       // NOLINT
    FixedText(const std::string& s) { assign(s); }  // NOLINT

    // Cut to N characters or pad with blanks up to N.
    void assign(std::string_view s) {
        std::size_t n = s.size() < N ? s.size() : N;
        for (std::size_t i = 0; i < n; ++i) chars_[i] = s[i];
        for (std::size_t i = n; i < N; ++i) chars_[i] = ' ';
    }
    FixedText& operator=(std::string_view s) { assign(s); return *this; }
    FixedText& operator=(const char* s) { assign(s); return *this; }
    FixedText& operator=(const std::string& s) { assign(s); return *this; }
    template <std::size_t M>
    FixedText& operator=(const FixedText<M>& other) { assign(other.view()); return *this; }

    static constexpr std::size_t width() { return N; }

    // The whole field, trailing blanks included.
    std::string_view view() const { return std::string_view(chars_.data(), N); }
    std::string str() const { return std::string(view()); }
    // The field without its trailing blanks.
    std::string_view trimmed() const { return trim_right(view()); }

    bool is_blank() const {
        for (char c : chars_) if (c != ' ') return false;
        return true;
    }

    // 1-based character access, as the text rules of the format count columns.
    char at(std::size_t pos1) const { return pos1 >= 1 && pos1 <= N ? chars_[pos1 - 1] : ' '; }
    void set_at(std::size_t pos1, char c) { if (pos1 >= 1 && pos1 <= N) chars_[pos1 - 1] = c; }
    // Characters from..to (1-based, inclusive), clipped to the field.
    std::string_view sub(std::size_t from1, std::size_t to1) const {
        if (from1 < 1) from1 = 1;
        if (to1 > N) to1 = N;
        if (from1 > to1) return std::string_view();
        return std::string_view(chars_.data() + from1 - 1, to1 - from1 + 1);
    }

    template <std::size_t M>
    bool operator==(const FixedText<M>& o) const { return padded_equal(view(), o.view()); }
    template <std::size_t M>
    bool operator!=(const FixedText<M>& o) const { return !(*this == o); }
    bool operator==(std::string_view s) const { return padded_equal(view(), s); }
    bool operator!=(std::string_view s) const { return !padded_equal(view(), s); }
    bool operator==(const char* s) const { return padded_equal(view(), s); }
    bool operator!=(const char* s) const { return !padded_equal(view(), s); }

private:
    std::array<char, N> chars_;
};

// A name as a number under the blank-padded comparison: two names of any
// widths get the same key exactly when they compare equal, that is when
// they agree up to their last character that is not a blank. The length
// goes in the top byte, so a name that ends in NUL characters keeps them.
template <std::size_t N>
std::uint64_t name_key(const FixedText<N>& name) {
    static_assert(N <= 7, "a name key holds at most seven characters");
    const std::string_view text = name.trimmed();
    std::uint64_t key = static_cast<std::uint64_t>(text.size()) << 56;
    for (std::size_t i = 0; i < text.size(); ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return key;
}

// The widths the program's names and words come in.

// An atom name: of the component atom table and of the residue entry.
using AtomName = FixedText<5>;
// A library atom type, as wide as an atom name.
using AtomType = FixedText<5>;
// An atom name as the bond table and the molecular graph hold it: one column
// wider than an atom name, so that a name that fills all six columns names no
// atom.
using BondAtomName = FixedText<6>;
// A word of the command line: an option's value, an input or output file name.
using Word = FixedText<200>;

}  // namespace varnex
