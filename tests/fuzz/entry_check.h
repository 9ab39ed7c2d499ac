// Checks of a written residue library entry (".lib") as a program that reads
// the library sees it: every record in its fixed columns, every number a
// number that fits its field, and every atom reference inside the entry.
//
// The layout checked, columns counted from 1:
//   four header records: the REMARK line, "       Full name: ...",
//     "       From PDB : ...", an empty record;
//   optionally the atom-type block: "ATOMTYPES" I6 F10.2, then per type
//     I4 1X A5 F10.2 I5 I5, then an empty record;
//   the residue line: "RESIDUE   " A4 1X, then I5 torsion count, I5 atom
//     count, I5 first atom, I5 last atom;
//   per torsion: I4 number, 1X, A6 name, I4, I5, F10.4, four I5 atom numbers,
//     I5 last affected atom (0 for the backbone torsions);
//   per atom: I4 number, 1X, A5 name, A5 type, I5, F10.4, three F10.4
//     coordinates, four I5 bonded atoms (0 = empty slot), I5 pseudo atom.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace varnex_fuzz {

// What is wrong with an entry, and on which line (1-based; 0 for the whole
// file).
struct EntryDefect {
    std::size_t line = 0;
    std::string what;
};

namespace entry_check_detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field of `width` columns from `column` on, or an empty string when the
// line is too short.
inline std::string field(const std::string& line, std::size_t column, std::size_t width) {
    if (line.size() < column - 1 + width) return std::string();
    return line.substr(column - 1, width);
}

// Where the number of a numeric field begins: behind its leading blanks. A
// field that does not start the line must keep at least one blank, or its
// number runs into whatever stands before it.
inline bool number_start(const std::string& f, std::size_t column, std::size_t& i) {
    i = f.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    if (column > 1 && i == 0) return false;
    if (f[i] == '-') ++i;
    return i < f.size();
}

// An integer field Iw: blanks, an optional minus, digits to the end.
inline bool integer_field(const std::string& line, std::size_t column, std::size_t width, long& value) {
    const std::string f = field(line, column, width);
    std::size_t i = 0;
    if (f.empty() || !number_start(f, column, i)) return false;
    for (std::size_t k = i; k < f.size(); ++k)
        if (!is_digit(f[k])) return false;
    value = std::strtol(f.c_str(), nullptr, 10);
    return true;
}

// A real field Fw.d: blanks, an optional minus, at least one digit, a point,
// exactly d digits to the end. Such a text is always a finite number.
inline bool real_field(const std::string& line, std::size_t column, std::size_t width, std::size_t decimals) {
    const std::string f = field(line, column, width);
    std::size_t i = 0;
    if (f.empty() || !number_start(f, column, i)) return false;
    const std::size_t point = f.find('.', i);
    if (point == std::string::npos || point == i || f.size() - point - 1 != decimals) return false;
    for (std::size_t k = i; k < f.size(); ++k)
        if (k != point && !is_digit(f[k])) return false;
    return true;
}

// A torsion name: OMEGA, PSI or PHI, or PHI or CHI followed by its running
// number, blank-padded to six columns.
inline bool torsion_name(const std::string& name) {
    const std::size_t end = name.find_last_not_of(' ');
    if (end == std::string::npos) return false;
    const std::string n = name.substr(0, end + 1);
    if (n == "OMEGA" || n == "PSI" || n == "PHI") return true;
    if (n.size() < 4 || (n.compare(0, 3, "PHI") != 0 && n.compare(0, 3, "CHI") != 0)) return false;
    for (std::size_t k = 3; k < n.size(); ++k)
        if (!is_digit(n[k])) return false;
    return true;
}

class Checker {
public:
    explicit Checker(const std::string& text) {
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) {
                complete_ = false;
                end = text.size();
            }
            lines_.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
    }

    EntryDefect check() {
        if (!complete_) return {lines_.size(), "the last record has no line end"};
        if (lines_.size() < 5) return {0, "the entry has fewer than five records"};
        if (lines_[0] != "REMARK This residue is converted from PDB Protein Databank automatically.")
            return {1, "not the REMARK record"};
        if (lines_[1].rfind("       Full name: ", 0) != 0) return {2, "not the full-name record"};
        if (lines_[2].rfind("       From PDB : ", 0) != 0) return {3, "not the database-code record"};
        if (!lines_[3].empty()) return {4, "the header does not end with an empty record"};
        // Names stand in the records after the header; a control character
        // there would break the record for whoever reads the entry.
        for (std::size_t i = 4; i < lines_.size(); ++i)
            for (char c : lines_[i])
                if (static_cast<unsigned char>(c) < 32 || c == 127) return {i + 1, "a control character"};
        std::size_t next = 4;
        if (lines_[next].rfind("ATOMTYPES", 0) == 0 && !atom_types(next)) return defect_;
        return residue(next) ? EntryDefect{} : defect_;
    }

private:
    bool fail(std::size_t index, const std::string& what) {
        defect_ = {index + 1, what};
        return false;
    }

    bool has_line(std::size_t index) const { return index < lines_.size(); }

    bool length(std::size_t index, std::size_t expected) {
        if (lines_[index].size() == expected) return true;
        return fail(index, "the record is " + std::to_string(lines_[index].size()) + " columns wide, not " +
                               std::to_string(expected));
    }

    bool integer(std::size_t index, std::size_t column, std::size_t width, long& value, const char* what) {
        if (integer_field(lines_[index], column, width, value)) return true;
        return bad_number(index, column, width, what, "an integer");
    }

    bool real(std::size_t index, std::size_t column, std::size_t width, std::size_t decimals, const char* what) {
        if (real_field(lines_[index], column, width, decimals)) return true;
        return bad_number(index, column, width, what, "a real");
    }

    bool bad_number(std::size_t index, std::size_t column, std::size_t width, const char* what, const char* kind) {
        const std::string f = field(lines_[index], column, width);
        const std::string where = std::string(what) + " in columns " + std::to_string(column) + "-" +
                                  std::to_string(column + width - 1) + " (\"" + f + "\")";
        if (column > 1 && !f.empty() && f[0] != ' ' && f.find('*') == std::string::npos)
            return fail(index, where + " fills its field and runs into the number before it");
        return fail(index, where + " is not " + kind + " of its field");
    }

    bool atom_number(std::size_t index, std::size_t column, bool zero_allowed, long& value, const char* what) {
        if (!integer(index, column, 5, value, what)) return false;
        if ((zero_allowed && value == 0) || (value >= 1 && value <= atoms_)) return true;
        return fail(index, std::string(what) + " " + std::to_string(value) + " is not an atom of the entry");
    }

    bool atom_types(std::size_t& next) {
        const std::size_t head = next;
        long count = 0;
        if (!length(head, 25) || !integer(head, 10, 6, count, "the type count") ||
            !real(head, 16, 10, 2, "the real"))
            return false;
        if (count < 1) return fail(head, "an atom-type block of no type");
        for (long k = 1; k <= count; ++k) {
            const std::size_t index = head + static_cast<std::size_t>(k);
            long number = 0, first = 0, second = 0;
            if (!has_line(index)) return fail(head, "the file ends inside the atom-type block");
            if (!length(index, 30) || !integer(index, 1, 4, number, "the type number") ||
                !real(index, 11, 10, 2, "the real") || !integer(index, 21, 5, first, "the first integer") ||
                !integer(index, 26, 5, second, "the second integer"))
                return false;
            if (number != k) return fail(index, "type number " + std::to_string(number) + " where " +
                                                    std::to_string(k) + " belongs");
        }
        next = head + static_cast<std::size_t>(count) + 1;
        if (!has_line(next) || !lines_[next].empty())
            return fail(head, "the atom-type block does not end with an empty record");
        ++next;
        return true;
    }

    bool residue(std::size_t index) {
        if (!has_line(index) || lines_[index].rfind("RESIDUE   ", 0) != 0)
            return fail(index, "no residue line where it belongs");
        long torsions = 0, first = 0, last = 0;
        if (!length(index, 35) || !integer(index, 16, 5, torsions, "the torsion count") ||
            !integer(index, 21, 5, atoms_, "the atom count") || !integer(index, 26, 5, first, "the first atom") ||
            !integer(index, 31, 5, last, "the last atom"))
            return false;
        if (torsions < 0 || atoms_ < 1) return fail(index, "counts of no atom or fewer than no torsion");
        if (first < 1 || last > atoms_ || first > last)
            return fail(index, "first and last atom " + std::to_string(first) + ", " + std::to_string(last) +
                                   " are not a range of the entry's atoms");
        const std::size_t wanted = index + 1 + static_cast<std::size_t>(torsions + atoms_);
        if (lines_.size() != wanted)
            return fail(index, "the residue line counts " + std::to_string(torsions) + " torsions and " +
                                   std::to_string(atoms_) + " atoms, but " +
                                   std::to_string(lines_.size() - index - 1) + " records follow it");
        for (long k = 1; k <= torsions; ++k)
            if (!torsion(index + static_cast<std::size_t>(k), k)) return false;
        for (long a = 1; a <= atoms_; ++a)
            if (!atom(index + static_cast<std::size_t>(torsions + a), a)) return false;
        return bonded_everywhere(index + static_cast<std::size_t>(torsions) + 1);
    }

    bool torsion(std::size_t index, long k) {
        long number = 0, zero = 0, value = 0;
        if (!length(index, 55) || !integer(index, 1, 4, number, "the torsion number")) return false;
        if (number != k)
            return fail(index, "torsion number " + std::to_string(number) + " where " + std::to_string(k) + " belongs");
        if (lines_[index][4] != ' ') return fail(index, "column 5 is not blank");
        if (!torsion_name(field(lines_[index], 6, 6))) return fail(index, "not a torsion name in columns 6-11");
        if (!integer(index, 12, 4, zero, "the first zero") || !integer(index, 16, 5, zero, "the second zero") ||
            !real(index, 21, 10, 4, "the angle"))
            return false;
        for (std::size_t c = 31; c <= 46; c += 5)
            if (!atom_number(index, c, false, value, "the torsion atom")) return false;
        return atom_number(index, 51, true, value, "the last affected atom");
    }

    bool atom(std::size_t index, long a) {
        const std::string& line = lines_[index];
        long number = 0, zero = 0;
        if (!length(index, 85) || !integer(index, 1, 4, number, "the atom number")) return false;
        if (number != a)
            return fail(index, "atom number " + std::to_string(number) + " where " + std::to_string(a) + " belongs");
        if (line[4] != ' ') return fail(index, "column 5 is not blank");
        if (!integer(index, 16, 5, zero, "the zero") || !real(index, 21, 10, 4, "the real")) return false;
        for (std::size_t c = 31; c <= 51; c += 10)
            if (!real(index, c, 10, 4, "a coordinate")) return false;
        bool bonded = false;
        for (std::size_t c = 61; c <= 76; c += 5) {
            long partner = 0;
            if (!atom_number(index, c, true, partner, "the bonded atom")) return false;
            bonded = bonded || partner != 0;
        }
        long pseudo = 0;
        if (!atom_number(index, 81, true, pseudo, "the pseudo atom")) return false;
        const std::string type = field(line, 11, 5);
        reals_.push_back({type != "PSEUD" && type != "DUMMY", bonded});
        return true;
    }

    // Pseudo atoms (type PSEUD) and dummy overlap atoms (type DUMMY) are
    // bonded to nothing; every other atom stands for an atom of the
    // component, and a connected component of two atoms or more leaves none
    // of them alone.
    bool bonded_everywhere(std::size_t first_atom_index) {
        std::size_t real_atoms = 0;
        for (const RealAtom& r : reals_) real_atoms += r.real ? 1 : 0;
        if (real_atoms < 2) return true;
        for (std::size_t a = 0; a < reals_.size(); ++a)
            if (reals_[a].real && !reals_[a].bonded)
                return fail(first_atom_index + a, "a real atom of an entry of " + std::to_string(real_atoms) +
                                                      " real atoms is bonded to nothing");
        return true;
    }

    struct RealAtom {
        bool real;
        bool bonded;
    };
    std::vector<std::string> lines_;
    bool complete_ = true;
    long atoms_ = 0;
    std::vector<RealAtom> reals_;
    EntryDefect defect_;
};

}  // namespace entry_check_detail

// The first defect of a written entry; an empty `what` when there is none.
inline EntryDefect check_library_entry(const std::string& text) {
    return entry_check_detail::Checker(text).check();
}

}  // namespace varnex_fuzz
