// Unique atom names for a MOL2 molecule.
//
// Every later stage matches atoms by their 5-character names, but a MOL2
// file may repeat a name (and names are cut to five characters). In each
// group of equal names the first atom keeps its name and every later one
// gets the name followed by a number, continuing from the number of the
// previous atom of its group and skipping names that another atom carries.
// When no such name fits into five characters, the name is shortened to
// make room for the number.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mol2/readfrommol2_class.h"
#include "driver/input_checks.h"
#include "driver/run_end.h"

namespace varnex {

namespace {

constexpr int kLargestSuffix = 999;  // the suffix is written in three digits

class NameBook {
public:
    NameBook(Table<chemicalcomponentatom>& atoms, int n) : atoms_(atoms), in_use_(static_cast<std::size_t>(n)) {
        for (int i = 1; i <= n; ++i) ++in_use_[name_key(atoms_(i).cca_atom_id)];
    }

    // Gives row l the name and reports whether no other row carries it.
    bool rename(int l, const std::string& candidate) {
        chemicalcomponentatom& a = atoms_(l);
        --in_use_[name_key(a.cca_atom_id)];
        a.cca_atom_id = candidate;
        a.cca_alt_atom_id = candidate;
        a.cca_pdbx_component_atom_id = a.cca_atom_id.view();
        return ++in_use_[name_key(a.cca_atom_id)] == 1;
    }

private:
    Table<chemicalcomponentatom>& atoms_;
    AtomNameMap in_use_;  // current name -> rows carrying it
};

// For each of rows 1..n, the last row before it with the same name, 0 when
// none.
std::vector<int> previous_of_same_name(const Table<chemicalcomponentatom>& atoms, int n) {
    AtomNameMap latest(static_cast<std::size_t>(n));
    std::vector<int> previous(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i)
        previous[static_cast<std::size_t>(i)] = std::exchange(latest[name_key(atoms(i).cca_atom_id)], i);
    return previous;
}

}  // namespace

void check_duplicate_atoms(mmcif& self, int n) {
    if (n <= 0) return;
    Table<chemicalcomponentatom>& atoms = self.chemical_component_atom_ptr;
    const std::vector<int> earlier = previous_of_same_name(atoms, n);
    // Most molecules name every atom once: nothing to rename.
    if (std::all_of(earlier.begin(), earlier.end(), [](int before) { return before == 0; })) return;
    // The names as read: a renamed row is matched by the name it had.
    std::vector<AtomName> as_read(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) as_read[static_cast<std::size_t>(i)] = atoms(i).cca_atom_id;
    std::vector<int> number(static_cast<std::size_t>(n) + 1, 1);

    NameBook book(atoms, n);
    for (int l = 1; l <= n; ++l) {
        const int before = earlier[static_cast<std::size_t>(l)];
        if (before == 0) continue;
        const std::string stem(as_read[static_cast<std::size_t>(l)].trimmed());
        bool unique = false;
        int m = number[static_cast<std::size_t>(before)];
        while (!unique && m < kLargestSuffix) {
            ++m;
            unique = book.rename(l, stem + std::to_string(m));
            number[static_cast<std::size_t>(l)] = m;
        }
        // No free name of this kind: shorten the name to fit the number.
        for (int j = 1; !unique; ++j) {
            std::string digits = std::to_string(j);
            if (digits.size() > AtomName::width())
                fail({"Error: No unique name can be formed for atom number " + std::to_string(l) + ", named " + stem +
                      "."});
            unique = book.rename(l, stem.substr(0, AtomName::width() - digits.size()) + digits);
            number[static_cast<std::size_t>(l)] = j;
        }
    }
}

}  // namespace varnex
