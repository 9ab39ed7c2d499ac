// Unique atom names for a MOL2 molecule.
//
// Every later stage matches atoms by their 5-character names, but a MOL2
// file may repeat a name (and names are cut to five characters). In each
// group of equal names the first atom keeps its name and every later one
// gets the name followed by a number, continuing from the number of the
// previous atom of its group and skipping names that another atom carries.
// When no such name fits into five characters, the name is shortened to
// make room for the number.

#include <string>
#include <unordered_map>
#include <vector>

#include "mol2/readfrommol2_class.h"
#include "driver/runend.h"

namespace varnex {

namespace {

constexpr int kLargestSuffix = 999;  // the suffix is written in three digits
constexpr std::size_t kNameWidth = 5;

class NameBook {
public:
    NameBook(Table<chemicalcomponentatom>& atoms, int n) : atoms_(atoms) {
        for (int i = 1; i <= n; ++i) ++in_use_[atoms_(i).cca_atom_id.str()];
    }

    // Gives row l the name and reports whether no other row carries it.
    bool rename(int l, const std::string& candidate) {
        chemicalcomponentatom& a = atoms_(l);
        --in_use_[a.cca_atom_id.str()];
        a.cca_atom_id = candidate;
        a.cca_alt_atom_id = candidate;
        a.cca_pdbx_component_atom_id = a.cca_atom_id.view();
        return ++in_use_[a.cca_atom_id.str()] == 1;
    }

private:
    Table<chemicalcomponentatom>& atoms_;
    std::unordered_map<std::string, int> in_use_;  // current name -> rows carrying it
};

}  // namespace

void check_duplicate_atoms(mmcif& self, int n) {
    if (n <= 0) return;
    Table<chemicalcomponentatom>& atoms = self.chemical_component_atom_ptr;
    std::vector<std::string> as_read(static_cast<std::size_t>(n) + 1);
    std::vector<int> number(static_cast<std::size_t>(n) + 1, 1);
    for (int i = 1; i <= n; ++i) as_read[static_cast<std::size_t>(i)] = atoms(i).cca_atom_id.str();

    NameBook book(atoms, n);
    std::unordered_map<std::string, int> latest;  // name as read -> last row so far with it
    for (int l = 1; l <= n; ++l) {
        const std::string& name = as_read[static_cast<std::size_t>(l)];
        auto earlier = latest.find(name);
        if (earlier != latest.end()) {
            const std::string stem(trim_right(name));
            bool unique = false;
            int m = number[static_cast<std::size_t>(earlier->second)];
            while (!unique && m < kLargestSuffix) {
                ++m;
                unique = book.rename(l, stem + std::to_string(m));
                number[static_cast<std::size_t>(l)] = m;
            }
            // No free name of this kind: shorten the name to fit the number.
            for (int j = 1; !unique; ++j) {
                std::string digits = std::to_string(j);
                if (digits.size() > kNameWidth)
                    fail({"Error: No unique name can be formed for atom number " + std::to_string(l) + ", named " +
                          stem + "."});
                unique = book.rename(l, stem.substr(0, kNameWidth - digits.size()) + digits);
                number[static_cast<std::size_t>(l)] = j;
            }
        }
        latest[name] = l;
    }
}

}  // namespace varnex
