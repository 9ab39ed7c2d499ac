// Pseudo atoms of flipping aromatic rings: for every aromatic five- or
// six-membered ring that is plain CH but for one reference atom (or, in a
// six-ring, two atoms that are not ring neighbours), one pseudo atom for the
// ortho hydrogens, one for the meta hydrogens and a "QR" atom over both.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/run_end.h"
#include "pseudo/pseudo.h"

namespace varnex {

using namespace layer_insertion;

namespace {

// Roles of one qualifying ring. Before conversion the roles are ring
// positions; after it, `next` and `pre` hold residue numbers and `cycle_top`
// a component index.
struct RingRoles {
    int cycle_top = 0;
    int next[2] = {0, 0};
    int pre[2] = {0, 0};
    int next_c[2] = {0, 0};  // component indexes of the ring atoms at next
};

// Ring atoms as component indexes, positions 1 to size + 1 (the last entry
// repeats the first; entry 0 is unused). Empty when a node has no
// component atom of its name.
std::vector<int> ring_components(const mmcif& self, const NameRows& names, const vorla_cycle& ring) {
    std::vector<int> atoms(1, 0);
    for (int j = 1; j <= ring.cycle_atoms.size(); ++j) {
        const int node = ring.cycle_atoms(j);
        const int found = node >= 1 && node <= self.bfs_atoms.size() ? component_atom_of_node(self, names, node) : 0;
        if (found == 0) return {};
        atoms.push_back(found);
    }
    return atoms;
}

// A ring atom bonded to exactly two carbons and one hydrogen, or to one
// carbon and one hydrogen (the cut ring bond is missing at this point).
bool plain_ch(const mmcif& self, int a) {
    int bond_counter = 0, c_counter = 0, h_counter = 0;
    for_each_bonded(self, a, [&](int k) {
        if (++bond_counter > 4)
            fail({"Error! Atoms with more than 4 bonds (probably complexes) are not supported yet.",
                  "Please remove the bonds from the input file manually."});
        const FixedText<3>& symbol = self.chemical_component_atom_ptr(k).cca_type_symbol;
        if (symbol == "H") {
            ++h_counter;
        } else if (symbol == "C") {
            ++c_counter;
        }
    });
    return (bond_counter == 3 && c_counter == 2 && h_counter == 1) ||
           (bond_counter == 2 && c_counter == 1 && h_counter == 1);
}

// The ring position of the reference atom, or 0 when the ring does not
// qualify.
int reference_position(const mmcif& self, const std::vector<int>& atoms, int cycle_size) {
    if (cycle_size == 5) {
        int exception_counter = 0, cycle_top = 0;
        for (int j = 1; j <= 5; ++j) {
            if (!plain_ch(self, atoms[static_cast<std::size_t>(j)])) {
                ++exception_counter;
                cycle_top = j;
            }
        }
        return exception_counter == 1 ? cycle_top : 0;
    }
    if (cycle_size == 6) {
        int exception_counter = 0;
        int cycle_tops[3] = {0, 0, 0};
        for (int j = 1; j <= 6; ++j) {
            if (!plain_ch(self, atoms[static_cast<std::size_t>(j)])) {
                ++exception_counter;
                if (exception_counter <= 2) cycle_tops[exception_counter] = j;
            }
        }
        if (exception_counter == 1) {
            // The para position stands in for the second exception atom.
            cycle_tops[2] = cycle_tops[1] >= 4 ? cycle_tops[1] - 3 : cycle_tops[1] + 3;
            exception_counter = 2;
        }
        if (exception_counter != 2) return 0;
        const int d = cycle_tops[1] - cycle_tops[2];
        const bool neighbours = d == 1 || d == -1 || (cycle_tops[1] == 1 && cycle_tops[2] == 6) ||
                                (cycle_tops[1] == 6 && cycle_tops[2] == 1);
        return neighbours ? 0 : cycle_tops[1];
    }
    return 0;
}

RingRoles ring_roles(const mmcif& self, const std::vector<int>& atoms, int cycle_size, int cycle_top) {
    RingRoles roles;
    roles.cycle_top = cycle_top;
    roles.next[0] = cycle_top == cycle_size ? 1 : cycle_top + 1;
    roles.next[1] = roles.next[0] == cycle_size ? 1 : roles.next[0] + 1;
    roles.pre[0] = cycle_top == 1 ? cycle_size : cycle_top - 1;
    roles.pre[1] = roles.pre[0] == 1 ? cycle_size : roles.pre[0] - 1;
    auto at = [&](int position) { return atoms[static_cast<std::size_t>(position)]; };
    for (int m = 0; m < 2; ++m) roles.next_c[m] = at(roles.next[m]);

    if (self.debug) {
        auto name = [&](int position) { return self.chemical_component_atom_ptr(at(position)).cca_atom_id; };
        say({"next,pre", roles.next[0], roles.next[1], roles.pre[0], roles.pre[1], name(roles.next[0]),
             name(roles.next[1]), name(roles.pre[0]), name(roles.pre[1])});
    }

    auto residue = [&](int position) { return self.chemical_component_atom_ptr(at(position)).cca_vorla_atom_order; };
    for (int m = 0; m < 2; ++m) {
        roles.next[m] = residue(roles.next[m]);
        roles.pre[m] = residue(roles.pre[m]);
    }
    roles.cycle_top = at(cycle_top);
    return roles;
}

// The name of an ortho or meta pseudo atom, from the ring atom's name: the
// first candidate that no atom of the working list carries (the atoms at the
// start, the pseudo atoms of the earlier layers and rings, and the ortho
// atom's name for the meta atom); else the first free numbered name.
AtomName ring_pair_name(const mmcif& self, const NameSet& taken, int ring_atom) {
    for (const AtomName& candidate :
         name_candidates(self.chemical_component_atom_ptr(ring_atom).cca_atom_id, self.first_pseudo))
        if (!taken.contains(candidate)) return candidate;
    return taken.free_numbered();
}

// The hydrogens of the ring atoms in the ortho and meta roles (residue
// numbers at the start, 0 = none), and the highest residue number among the
// ring's atoms and their hydrogens.
struct RingHydrogens {
    int next_h[2] = {0, 0};
    int pre_h[2] = {0, 0};
    int q_vorla_index = 0;
};

RingHydrogens ring_hydrogens(const mmcif& self, const std::vector<int>& atoms, int cycle_size, const RingRoles& roles) {
    auto order = [&](int component) { return self.chemical_component_atom_ptr(component).cca_vorla_atom_order; };
    RingHydrogens found;
    found.q_vorla_index = order(roles.cycle_top);
    for (int position = 1; position <= cycle_size; ++position) {
        const int a = atoms[static_cast<std::size_t>(position)];
        found.q_vorla_index = std::max(found.q_vorla_index, order(a));
        int h = 0;
        for_each_bonded(self, a, [&](int k) {
            if (!is_hydrogen(self, k)) return;
            found.q_vorla_index = std::max(found.q_vorla_index, order(k));
            h = order(k);
        });
        if (h == 0) continue;
        if (order(a) == roles.next[0]) {
            found.next_h[0] = h;
        } else if (order(a) == roles.next[1]) {
            found.next_h[1] = h;
        } else if (order(a) == roles.pre[0]) {
            found.pre_h[0] = h;
        } else if (order(a) == roles.pre[1]) {
            found.pre_h[1] = h;
        }
    }
    return found;
}

// Inserts the three pseudo atoms of one ring whose four pair hydrogens are
// known into the working list, whose atoms are known by their residue
// numbers at the start.
void add_ring_atoms(mmcif& self, LayerList& work, const RingRoles& roles, const RingHydrogens& hydrogens) {
    const int q = hydrogens.q_vorla_index;
    if (q < 1 || q > work.atoms.start_count())
        fail({"Error! q_vorla_index_temp is not found in add_second_layer_pseudo_atom function! "});
    GrowingList& atoms = work.atoms;
    // Right behind atom q, in front of the atoms put there for earlier rings.
    const int first = atoms.insert_behind(q, 3, NewAtomStart::what_stood_there);
    const int second = atoms.next(first);
    const int qr_atom = atoms.next(second);

    // The hydrogens are atoms of the list at the start, known by their
    // residue numbers then.
    const int next_h1 = hydrogens.next_h[0];
    const int next_h2 = hydrogens.next_h[1];
    const int pre_h1 = hydrogens.pre_h[0];
    const int pre_h2 = hydrogens.pre_h[1];
    if (self.debug) {
        // In working-list order, as a scan of the list finds them; atoms of
        // the list at the start keep their order.
        std::vector<std::pair<int, const char*>> found{
            {pre_h2, "pre_H(2) is set "}, {next_h1, "next_H(1) is set "}, {next_h2, "next_H(2) is set "}};
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [atom, label] : found) say({label, atoms.atom(atom).ca_atom_name});
    }

    atoms.set_link(next_h1, first);
    atoms.set_link(pre_h1, first);
    atoms.set_link(next_h2, second);
    atoms.set_link(pre_h2, second);
    const int pair_atoms[2] = {first, second};
    for (int m = 0; m < 2; ++m) {
        work.make_pseudo_atom(pair_atoms[m], ring_pair_name(self, work.names, roles.next_c[m]), qr_atom);
        ++self.first_pseudo;
    }
    work.make_pseudo_atom(qr_atom, next_lettered_name(self, "QR", work.names), 0);
}

}  // namespace

void add_aromatic_ring_pseudo_atoms(mmcif& self) {
    const vorlaresidue& r = self.vorla_residue;
    const int cycle_counter = self.vorla_cycles.size();
    std::vector<std::vector<int>> vorla_cycles_temp;
    if (cycle_counter > 0) {
        const NameRows names = component_atom_names(self);
        for (int i = 1; i <= cycle_counter; ++i)
            vorla_cycles_temp.push_back(ring_components(self, names, self.vorla_cycles(i)));
    }

    // The working list is made for the first ring that gets pseudo atoms.
    std::optional<LayerList> work;
    for (int i = 1; i <= cycle_counter; ++i) {
        if (!self.vorla_cycles(i).aromatic_flag) {
            if (self.debug) say({i, " th cycle is NOT aromatic so do not do anything"});
            continue;
        }
        const std::vector<int>& atoms = vorla_cycles_temp[static_cast<std::size_t>(i - 1)];
        const int cycle_size = static_cast<int>(atoms.size()) - 2;
        if (cycle_size != 5 && cycle_size != 6) continue;
        const int top = reference_position(self, atoms, cycle_size);
        if (top == 0) continue;
        const RingRoles roles = ring_roles(self, atoms, cycle_size, top);
        const RingHydrogens hydrogens = ring_hydrogens(self, atoms, cycle_size, roles);
        if (hydrogens.next_h[0] == 0 || hydrogens.next_h[1] == 0 || hydrogens.pre_h[0] == 0 ||
            hydrogens.pre_h[1] == 0)
            continue;
        if (!work) work.emplace(r.cr_atom_ptr, r.cr_atom_counter);
        add_ring_atoms(self, *work, roles, hydrogens);
    }

    finish_layer(self, work ? &*work : nullptr, "The aromatic ring pseudo atoms are added successfully.");
}

}  // namespace varnex
