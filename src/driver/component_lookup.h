// Name lookups in the component tables, shared by the stages. Names compare
// blank-padded and case-sensitively, so a bond name that fills all six
// characters names no atom.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "driver/cifcore.h"

namespace varnex {

// First atom row, from row first upward, named name; 0 when none.
inline int first_atom_named(const mmcif& self, const BondAtomName& name, int first = 1) {
    for (int i = first; i <= self.chemical_component_atom_counter; ++i)
        if (self.chemical_component_atom_ptr(i).cca_atom_id == name) return i;
    return 0;
}

// Last atom row, from row first upward, named name; 0 when none.
inline int last_atom_named(const mmcif& self, const BondAtomName& name, int first = 1) {
    int found = 0;
    for (int i = first; i <= self.chemical_component_atom_counter; ++i)
        if (self.chemical_component_atom_ptr(i).cca_atom_id == name) found = i;
    return found;
}

// First bond row joining the two names, in either order; 0 when none.
inline int find_bond(const mmcif& self, const BondAtomName& a, const BondAtomName& b) {
    for (int i = 1; i <= self.chemical_component_bond_counter; ++i) {
        const chemicalcomponentbond& bond = self.chemical_component_bond_ptr(i);
        if ((bond.ccb_atom_id_1 == a && bond.ccb_atom_id_2 == b) ||
            (bond.ccb_atom_id_2 == a && bond.ccb_atom_id_1 == b))
            return i;
    }
    return 0;
}

// The rows of a 1-based table by name, for a stage that looks up many names
// while none of them changes: every look-up answers what a scan of the rows
// would, in time that does not grow with the table.
class NameRows {
public:
    // Indexes rows 1..n; name_at(k) is the name of row k, and include(k)
    // says whether row k takes part (a scan that skips it).
    template <class NameAt, class Include>
    void build(int n, NameAt&& name_at, Include&& include) {
        entries_.clear();
        entries_.reserve(n > 0 ? static_cast<std::size_t>(n) : 0u);
        for (int k = 1; k <= n; ++k)
            if (include(k)) entries_.emplace_back(name_key(name_at(k)), k);
        // Rows of one name stay in ascending order.
        std::sort(entries_.begin(), entries_.end());
    }
    template <class NameAt>
    void build(int n, NameAt&& name_at) {
        build(n, name_at, [](int) { return true; });
    }

    // The first row of the name, 0 when none.
    template <std::size_t N>
    int first(const FixedText<N>& name) const { return nth(name_key(name), 0); }
    // The second row of the name, 0 when it has fewer rows.
    template <std::size_t N>
    int second(const FixedText<N>& name) const { return nth(name_key(name), 1); }
    // The last row of the name, 0 when none.
    template <std::size_t N>
    int last(const FixedText<N>& name) const {
        const std::uint64_t key = name_key(name);
        const auto it = std::upper_bound(entries_.begin(), entries_.end(), Entry(key, kAfterEveryRow));
        return it != entries_.begin() && std::prev(it)->first == key ? std::prev(it)->second : 0;
    }
    template <std::size_t N>
    bool contains(const FixedText<N>& name) const { return first(name) != 0; }

private:
    using Entry = std::pair<std::uint64_t, int>;
    static constexpr int kAfterEveryRow = 2147483647;
    int nth(std::uint64_t key, std::size_t n) const {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry(key, 0));
        for (; it != entries_.end() && it->first == key; ++it, --n)
            if (n == 0) return it->second;
        return 0;
    }
    std::vector<Entry> entries_;
};

// What one pass over rows 1, 2, ... finds for two keys when it stops at its
// second match: row_a is the last row bearing key a that the pass met, row_b
// the same for key b, 0 for none. a and b are the first two rows bearing
// each key (0 = none); one key for both counts twice at its first row.
inline void first_two_matches(const int (&a)[2], const int (&b)[2], bool same_key, int& row_a, int& row_b) {
    row_a = row_b = 0;
    if (same_key) {
        row_a = row_b = a[0];
        return;
    }
    std::size_t ia = 0, ib = 0;
    for (int matches = 0; matches < 2; ++matches) {
        const int next_a = ia < 2 ? a[ia] : 0;
        const int next_b = ib < 2 ? b[ib] : 0;
        if (next_a != 0 && (next_b == 0 || next_a < next_b)) {
            row_a = next_a;
            ++ia;
        } else if (next_b != 0) {
            row_b = next_b;
            ++ib;
        } else {
            return;
        }
    }
}

// The component atom rows 1..chemical_component_atom_counter by cca_atom_id.
inline NameRows component_atom_names(const mmcif& self) {
    NameRows rows;
    rows.build(self.chemical_component_atom_counter,
               [&self](int k) -> const AtomName& { return self.chemical_component_atom_ptr(k).cca_atom_id; });
    return rows;
}

// The first component atom row that bears the name of heavy-atom node
// `heavy`, 0 when none does. A node outside the heavy-atom graph is a defect
// that the node table reports.
inline int component_atom_of_node(const mmcif& self, const NameRows& names, int heavy) {
    return names.first(self.bfs_atoms(heavy).atom_id);
}

// The rows of the atoms that bear the two names of a bond: the first atom of
// each name; 0 for a name that no atom bears.
inline std::pair<int, int> find_bond_ends(const NameRows& names, const chemicalcomponentbond& bond) {
    return {names.first(bond.ccb_atom_id_1), names.first(bond.ccb_atom_id_2)};
}

}  // namespace varnex
