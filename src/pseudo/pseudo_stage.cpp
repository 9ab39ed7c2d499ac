// The pseudo-atom stage and its first layer: one pseudo atom over every heavy
// atom that carries two or more hydrogens, inserted right behind the group's
// last hydrogen.

#include <string>
#include <utility>
#include <vector>

#include "driver/freeformat.h"
#include "pseudo/pseudo.h"

namespace varnex {

using namespace pseudo_list;

namespace {

// The group records of the first layer, one entry per group in four lists
// that always move together.
struct FirstLayerGroups {
    int counter = 0;
    Table<int> pseudo_atom_indexes;     // residue number of the heavy atom (kept current)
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

// The name of a first-layer pseudo atom. Candidates are six characters wide
// and compared in full with the names this layer gave before; a candidate
// that an atom of the list already carries (as stored, five characters) is
// taken too, so a pseudo atom never shares a name with another atom.
FixedText<6> first_layer_name(const mmcif& self, const Table<vorlaatom>& list, int filled, int heavy_residue_number,
                              const std::vector<FixedText<6>>& given) {
    const std::string postfix(list(heavy_residue_number).ca_atom_name.sub(2, 5));
    const FixedText<5> stem(postfix);
    const std::string stem4(stem.view().substr(0, 4));
    const FixedText<6> candidates[4] = {
        FixedText<6>("Q" + std::string(stem.view())),
        FixedText<6>("QX" + stem4),
        FixedText<6>("QY" + stem4),
        FixedText<6>("Q" + number_stem(self.first_pseudo)),
    };
    for (const FixedText<6>& candidate : candidates) {
        bool free = !name_taken(list, filled, FixedText<5>(candidate.view()));
        for (const FixedText<6>& name : given)
            if (name == candidate) free = false;
        if (free) return candidate;
    }
    return FixedText<6>(free_numbered_name(list, filled).view());
}

// Inserts the sorted groups' pseudo atoms into the grown list.
void insert_first_layer(mmcif& self, FirstLayerGroups& g, int pre_atom_counter) {
    Table<vorlaatom>& list = self.vorla_residue.cr_atom_ptr;
    std::vector<FixedText<6>> pseudo_atom_names;
    for (int i = 1; i <= g.counter; ++i) {
        const int s = g.last_h_vorla_atom_ids(i) + i;
        const int interval_end = pre_atom_counter + i - 1;
        shift_block(list, s, interval_end, 1);
        for (int j = 1; j <= g.counter; ++j)
            if (g.pseudo_atom_indexes(j) >= s) ++g.pseudo_atom_indexes(j);
        // The slot's old name is a copy of the atom that moved on; it is
        // not part of the list while the new name is chosen.
        list(s).ca_atom_name = FixedText<5>();
        FixedText<6> name = first_layer_name(self, list, interval_end + 1, g.pseudo_atom_indexes(i), pseudo_atom_names);
        ++self.first_pseudo;
        pseudo_atom_names.push_back(name);
        make_pseudo(list(s), FixedText<5>(name.view()), 0);
    }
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
    bool swapped = true;
    int n = pseudo_atom_counter;
    while (swapped) {
        swapped = false;
        --n;
        for (int i = 1; i <= n; ++i) {
            if (last_h_vorla_atom_ids(i) > last_h_vorla_atom_ids(i + 1)) {
                std::swap(last_h_vorla_atom_ids(i), last_h_vorla_atom_ids(i + 1));
                std::swap(pseudo_atom_indexes(i), pseudo_atom_indexes(i + 1));
                std::swap(last_h_atom_ids_cc(i), last_h_atom_ids_cc(i + 1));
                std::swap(pseudo_atom_indexes_cc(i), pseudo_atom_indexes_cc(i + 1));
                swapped = true;
            }
        }
    }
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
    r.cr_atom_ptr.resize(pre_atom_counter + g.counter);
    r.cr_atom_counter = pre_atom_counter + g.counter;

    order_pseudo_atom_indexes(g.last_h_vorla_atom_ids, g.pseudo_atom_indexes, g.last_h_atom_ids_cc,
                              g.pseudo_atom_indexes_cc, g.counter);
    insert_first_layer(self, g, pre_atom_counter);
    for (int j = 1; j <= g.counter; ++j) g.last_h_vorla_atom_ids(j) += j - 1;

    renumber(r.cr_atom_ptr, r.cr_atom_counter);
    r.cr_pseudo_atom_indexes.allocate(g.counter);
    int listed = 0;
    for (int i = 1; i <= r.cr_atom_counter && listed < g.counter; ++i)
        if (is_pseudo(r.cr_atom_ptr(i))) r.cr_pseudo_atom_indexes(++listed) = i;
    recompute_vorla_atom_order(self);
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
