// Operations on the residue atom list that every pseudo-atom layer shares.

#include <string>

#include "driver/complookup.h"
#include "pseudo/pseudo.h"

namespace varnex {
namespace pseudo_list {

bool bonded(const mmcif& self, int i, int j) {
    const Matrix<matrix_entry>& m = self.vorla_residue.cr_adjacency_matrix;
    // Either index outside the matrix gives false instead of a read outside it.
    if (i < 1 || j < 1 || i > m.order() || j > m.order()) return false;
    return m(i, j).bond_index > 0;
}

bool is_hydrogen(const mmcif& self, int i) {
    return self.chemical_component_atom_ptr(i).cca_type_symbol == "H";
}

void shift_block(Table<vorlaatom>& list, int from, int to, int by) {
    // From the end backwards, so that overlapping source and target are safe.
    for (int t = to; t >= from; --t) list(t + by) = list(t);
}

void make_pseudo(vorlaatom& slot, const FixedText<5>& name, int pseudo_link) {
    slot.ca_atom_name = name;
    slot.ca_in_aromatic_cycle = false;
    slot.ca_atom_type = "PSEUD";
    slot.ca_connected_atoms = {{0, 0, 0, 0}};
    // Here the link is stored directly as a residue number; LayerList::make_pseudo_atom instead
    // holds it by identity in the growing list.
    slot.ca_pseudo_atom = pseudo_link;
}

bool name_taken(const Table<vorlaatom>& list, int count, const FixedText<5>& name) {
    for (int i = 1; i <= count; ++i)
        if (list(i).ca_atom_name == name) return true;
    return false;
}

FixedText<5> free_numbered_name(const Table<vorlaatom>& list, int count) {
    // At most `count` names are in use, so one of the first count + 1
    // numbers is free.
    for (int n = 1;; ++n) {
        FixedText<5> name("Q" + std::to_string(n));
        if (!name_taken(list, count, name)) return name;
    }
}

FixedText<5> lettered_name(const char* prefix, int counter, const FixedText<26>& alphabet) {
    int letter = counter % 26;
    // The same mapping applies as in the other copy: any multiple of 26, including 0, selects
    // letter 26.
    if (letter <= 0) letter += 26;
    return FixedText<5>(std::string(prefix) + alphabet.at(static_cast<std::size_t>(letter)));
}

std::string number_stem(int counter) {
    int n = counter % 100;
    // For example, a counter of -1 gives a remainder of -1, which becomes 99.
    if (n < 0) n += 100;
    return std::to_string(n);
}

void renumber(Table<vorlaatom>& list, int count) {
    // Only the first `count` atoms are touched; entries past them keep their order.
    for (int i = 1; i <= count; ++i) list(i).ca_atom_order = i;
}

void recompute_vorla_atom_order(mmcif& self) {
    const vorlaresidue& r = self.vorla_residue;
    NameRows real_atoms;
    real_atoms.build(
        r.cr_atom_counter, [&r](int k) -> const FixedText<5>& { return r.cr_atom_ptr(k).ca_atom_name; },
        [&r](int k) { return !is_pseudo(r.cr_atom_ptr(k)); });
    for (int i = 1; i <= self.chemical_component_atom_counter; ++i) {
        chemicalcomponentatom& atom = self.chemical_component_atom_ptr(i);
        const int k = real_atoms.first(atom.cca_atom_id);
        // A component atom with no real residue atom of its name keeps its earlier order.
        if (k != 0) atom.cca_vorla_atom_order = k;
    }
}

}  // namespace pseudo_list
}  // namespace varnex
