// The pseudo-atom stage and its first layer: one pseudo atom over every heavy
// atom that carries two or more hydrogens, inserted right behind the group's
// last hydrogen.

#include <algorithm>
#include <vector>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "pseudo/pseudo.h"

namespace varnex {

using namespace layer_insertion;

namespace {

// The group records of the first layer, one entry per group in four lists
// that always move together.
struct FirstLayerGroups {
    int counter = 0;
    Table<int> pseudo_atom_indexes;     // residue number of the heavy atom before the insertions
    Table<int> pseudo_atom_indexes_cc;  // component index of the heavy atom
    Table<int> last_h_vorla_atom_ids;   // residue number of the last hydrogen, then of the slot in front of the pseudo atom
    Table<int> last_h_atom_ids_cc;      // component index of the last hydrogen
};

// Collects the hydrogen groups in ascending component index of their heavy
// atom, and the methyl carbons (a "C" with exactly three hydrogens).
void collect_groups(const mmcif& self, FirstLayerGroups& g, Table<int>& c_indexes, int& sec_layer_pseudo_counter) {
    const int n = self.chemical_component_atom_counter;
    g.pseudo_atom_indexes.allocate(n);
    g.pseudo_atom_indexes_cc.allocate(n);
    g.last_h_vorla_atom_ids.allocate(n);
    g.last_h_atom_ids_cc.allocate(n);
    c_indexes.allocate(n);
    g.counter = 0;
    sec_layer_pseudo_counter = 0;
    for (int i = 1; i <= n; ++i) {
        if (is_hydrogen(self, i)) continue;
        int h_counter = 0;
        int last_h_index = 0;
        for_each_bonded(self, i, [&](int j) {
            if (is_hydrogen(self, j)) {
                ++h_counter;
                last_h_index = j;
            }
        });
        if (h_counter < 2) continue;
        ++g.counter;
        g.pseudo_atom_indexes(g.counter) = self.chemical_component_atom_ptr(i).cca_vorla_atom_order;
        g.pseudo_atom_indexes_cc(g.counter) = i;
        g.last_h_vorla_atom_ids(g.counter) = self.chemical_component_atom_ptr(last_h_index).cca_vorla_atom_order;
        g.last_h_atom_ids_cc(g.counter) = last_h_index;
        if (self.chemical_component_atom_ptr(i).cca_type_symbol == "C" && h_counter == 3)
            c_indexes(++sec_layer_pseudo_counter) = i;
    }
}

// The name of a first-layer pseudo atom: the first candidate that no atom of
// the working list carries (the atoms at the start and the pseudo atoms this
// layer named before), else the first free numbered name, so a pseudo atom
// never shares a name with another atom.
AtomName first_layer_name(const mmcif& self, const AtomName& heavy_name, const NameSet& taken) {
    for (const AtomName& candidate : name_candidates(heavy_name, self.first_pseudo))
        if (!taken.contains(candidate)) return candidate;
    return taken.free_numbered();
}

// Inserts the sorted groups' pseudo atoms into the list of `pre_atom_counter`
// atoms. Each goes right behind the group's last hydrogen, behind the pseudo
// atoms of earlier groups with the same last hydrogen, and starts as a copy
// of the atom that followed that hydrogen (a default atom at the end of the
// list). The names are chosen in group order against the names of the list
// as it stands at each insertion: the atoms at the start and the pseudo atoms
// named before. No atom links to another yet, so nothing else moves; the
// links are made afterwards, by residue number (link_first_layer). The grown
// list is then written back and renumbered.
void insert_first_layer(mmcif& self, const FirstLayerGroups& g, int pre_atom_counter) {
    Table<vorlaatom>& list = self.vorla_residue.cr_atom_ptr;
    for (int i = 1; i <= g.counter; ++i) {
        const int last_h = g.last_h_vorla_atom_ids(i);
        if (last_h < 0 || last_h > pre_atom_counter) index_defect("last hydrogen of a group", last_h, pre_atom_counter);
    }

    LayerList work(list, pre_atom_counter);
    int inserted = 0;  // the pseudo atom of the group before
    for (int i = 1; i <= g.counter; ++i) {
        // The heavy atom is an atom of the list at the start and keeps its name.
        const AtomName name = first_layer_name(self, list(g.pseudo_atom_indexes(i)).ca_atom_name, work.names);
        ++self.first_pseudo;

        const int last_h = g.last_h_vorla_atom_ids(i);
        const bool shares_last_h = i > 1 && g.last_h_vorla_atom_ids(i - 1) == last_h;
        inserted = work.atoms.insert_behind(shares_last_h ? inserted : last_h, 1, NewAtomStart::what_stood_there);
        work.make_pseudo_atom(inserted, name, 0);
    }
    // The stage's own "-info" line comes at its end.
    finish_layer(self, &work, nullptr);
}

// Every hydrogen of a group points at the group's pseudo atom.
void link_first_layer(mmcif& self, const FirstLayerGroups& g) {
    vorlaresidue& r = self.vorla_residue;
    for (int i = 1; i <= g.counter; ++i) {
        const int pseudo = g.last_h_vorla_atom_ids(i) + 1;
        for_each_bonded(self, g.pseudo_atom_indexes_cc(i), [&](int j) {
            if (is_hydrogen(self, j))
                r.cr_atom_ptr(self.chemical_component_atom_ptr(j).cca_vorla_atom_order).ca_pseudo_atom = pseudo;
        });
    }
}

void print_pseudo_links(const mmcif& self, const char* title) {
    say({title});
    const vorlaresidue& r = self.vorla_residue;
    for (int i = 1; i <= r.cr_atom_counter; ++i)
        say({i, " = ", r.cr_atom_ptr(i).ca_atom_name, " -> ", r.cr_atom_ptr(i).ca_pseudo_atom});
}

}  // namespace

// The residue's first and last atom numbers. `count_after_links` and
// `last_was_pseudo` describe the list as it stood after the first layer:
// they give the last atom when no atom carries the last backbone atom's name.
void set_first_last_atoms(mmcif& self, int count_after_links, bool last_was_pseudo) {
    vorlaresidue& r = self.vorla_residue;
    if (r.cr_is_aa) {
        r.cr_first_atom = 3;
        r.cr_last_atom = r.cr_atom_counter - 1;
        return;
    }
    r.cr_first_atom = 1;
    for (int i = r.cr_atom_counter; i >= 1; --i) {
        if (r.cr_atom_ptr(i).ca_atom_name == self.end_atom.atom_id) {
            r.cr_last_atom = i;
            return;
        }
    }
    r.cr_last_atom = last_was_pseudo ? count_after_links - 1 : count_after_links;
}

void order_pseudo_atom_indexes(Table<int>& last_h_vorla_atom_ids, Table<int>& pseudo_atom_indexes,
                               Table<int>& last_h_atom_ids_cc, Table<int>& pseudo_atom_indexes_cc,
                               int pseudo_atom_counter) {
    // Stable: groups with the same last hydrogen keep their order.
    std::vector<int> order;
    for (int i = 1; i <= pseudo_atom_counter; ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&last_h_vorla_atom_ids](int a, int b) {
        return last_h_vorla_atom_ids(a) < last_h_vorla_atom_ids(b);
    });
    auto permute = [&order](Table<int>& table) {
        std::vector<int> values;
        for (int i : order) values.push_back(table(i));
        for (std::size_t k = 0; k < values.size(); ++k) table(static_cast<int>(k) + 1) = values[k];
    };
    permute(last_h_vorla_atom_ids);
    permute(pseudo_atom_indexes);
    permute(last_h_atom_ids_cc);
    permute(pseudo_atom_indexes_cc);
}

void add_pseudo_atoms(mmcif& self) {
    vorlaresidue& r = self.vorla_residue;

    // First layer: collect, grow the list once, insert in ascending order of
    // the groups' last hydrogens.
    FirstLayerGroups g;
    Table<int> c_indexes;
    int sec_layer_pseudo_counter = 0;
    collect_groups(self, g, c_indexes, sec_layer_pseudo_counter);

    const int pre_atom_counter = r.cr_atom_counter;
    order_pseudo_atom_indexes(g.last_h_vorla_atom_ids, g.pseudo_atom_indexes, g.last_h_atom_ids_cc,
                              g.pseudo_atom_indexes_cc, g.counter);
    insert_first_layer(self, g, pre_atom_counter);
    // The groups are sorted by the position h of their last hydrogen, and a
    // pseudo atom goes behind those of the groups before it. So in front of
    // group j's pseudo atom stand atoms 1..h of the list as it was and the
    // pseudo atoms of groups 1..j - 1: it is at h + j. Raising each entry
    // by j - 1 makes it the slot right in front of the pseudo atom (the last
    // hydrogen, or the pseudo atom of a group before with the same last
    // hydrogen); the links below point at that slot + 1.
    for (int j = 1; j <= g.counter; ++j) g.last_h_vorla_atom_ids(j) += j - 1;

    r.cr_pseudo_atom_indexes.allocate(g.counter);
    int listed = 0;
    for (int i = 1; i <= r.cr_atom_counter && listed < g.counter; ++i)
        if (is_pseudo(r.cr_atom_ptr(i))) r.cr_pseudo_atom_indexes(++listed) = i;
    link_first_layer(self, g);

    const int count_after_links = r.cr_atom_counter;
    const bool last_was_pseudo = count_after_links >= 1 && is_pseudo(r.cr_atom_ptr(count_after_links));

    add_second_layer_pseudo_atoms(self, c_indexes, sec_layer_pseudo_counter);

    if (self.debug) print_pseudo_links(self, "before add aromatic ring pseudo atoms");
    add_aromatic_ring_pseudo_atoms(self);
    if (self.debug) print_pseudo_links(self, "after add aromatic ring pseudo atoms");

    set_first_last_atoms(self, count_after_links, last_was_pseudo);
    if (self.print_info) say({"The pseudo atoms are added successfully."});
}

}  // namespace varnex
