// Second-layer pseudo atoms: one "QQ" atom over the methyl pseudo atoms of two
// or more methyl groups that hang on one attachment atom.

#include <map>
#include <optional>
#include <vector>

#include "driver/free_format.h"
#include "pseudo/pseudo.h"

namespace varnex {

using namespace layer_insertion;

namespace {

// One methyl carbon of the first layer's list.
struct MethylEntry {
    int carbon = 0;      // component index
    int attachment = 0;  // component index of its heavy neighbour; 0 = none
    int last_h = 0;      // component index of its hydrogen with the highest residue number
};

int residue_number(const mmcif& self, int component) {
    return component >= 1 ? self.chemical_component_atom_ptr(component).cca_vorla_atom_order : 0;
}

// The residue atom of a component atom in the list at entry (unchanged
// during this step), or nullptr.
const vorlaatom* entry_atom(const mmcif& self, int component) {
    const int k = residue_number(self, component);
    const vorlaresidue& r = self.vorla_residue;
    return k >= 1 && k <= r.cr_atom_counter ? &r.cr_atom_ptr(k) : nullptr;
}

// Attachment atom and last hydrogen of one methyl carbon.
MethylEntry examine_methyl(const mmcif& self, int carbon) {
    MethylEntry m;
    m.carbon = carbon;
    int other = 0;
    for_each_bonded(self, carbon, [&](int j) {
        const FixedText<3>& symbol = self.chemical_component_atom_ptr(j).cca_type_symbol;
        if (symbol == "C") {
            m.attachment = j;
        } else if (symbol == "H") {
            if (m.last_h == 0 || residue_number(self, j) > residue_number(self, m.last_h)) m.last_h = j;
        } else {
            other = j;
        }
    });
    if (m.attachment == 0) {
        m.attachment = other;
        if (other == 0) say({"Error! Cc and Nc indexes are not found in add_Second_layer_atom function."});
    }
    return m;
}

// The methyl pseudo atom of a member: what its last hydrogen (an atom of
// the list at entry) points to in the working list; 0 when there is none.
int member_q(const mmcif& self, const LayerList& work, const MethylEntry& member) {
    const int e = residue_number(self, member.last_h);
    if (member.last_h == 0 || e < 1 || e > work.atoms.start_count()) return 0;
    return work.atoms.link(e);
}

// The "QQ" atom of one group of two or more members. The working list, whose
// atoms are known by their residue numbers at entry, is made for the first
// group that gets this far.
void add_group_atom(mmcif& self, std::optional<LayerList>& working, const std::vector<MethylEntry>& group) {
    const int attachment = group.front().attachment;
    const vorlaatom* attachment_atom = entry_atom(self, attachment);
    if (attachment_atom != nullptr && restart_allowed(self.recursive_counter)) {
        for (const MethylEntry& member : group) {
            const vorlaatom* carbon_atom = entry_atom(self, member.carbon);
            if (carbon_atom != nullptr && attachment_atom->ca_is_backbone_atom && carbon_atom->ca_is_backbone_atom)
                restart_program(self, attachment_atom->ca_atom_name, carbon_atom->ca_atom_name);
        }
    }

    // The member whose last hydrogen comes last; the first one wins a tie.
    const MethylEntry* latest = &group.front();
    for (const MethylEntry& member : group)
        if (residue_number(self, member.last_h) > residue_number(self, latest->last_h)) latest = &member;
    if (!working) working.emplace(self.vorla_residue.cr_atom_ptr, self.vorla_residue.cr_atom_counter);
    LayerList& work = *working;
    const int q = member_q(self, work, *latest);
    if (q == 0) return;

    // The new atom goes right behind the pseudo atom, as a copy of it.
    const int w = work.atoms.insert_behind(q, 1, NewAtomStart::copy_of_atom_in_front);
    for (const MethylEntry& member : group) {
        const int member_pseudo = member_q(self, work, member);
        if (member_pseudo != 0) work.atoms.set_link(member_pseudo, w);
    }
    work.make_pseudo_atom(w, next_lettered_name(self, "QQ", work.names), 0);
}

}  // namespace

void add_second_layer_pseudo_atoms(mmcif& self, const Table<int>& c_indexes, int sec_layer_pseudo_counter) {
    std::vector<MethylEntry> entries;
    for (int k = 1; k <= sec_layer_pseudo_counter; ++k) entries.push_back(examine_methyl(self, c_indexes(k)));

    // A group is every entry of one attachment atom, in list order; an entry
    // without an attachment atom stays on its own and gets no atom. The
    // groups come in the list order of their first entries.
    std::map<int, std::vector<std::size_t>> by_attachment;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k].attachment != 0) by_attachment[entries[k].attachment].push_back(k);
    std::optional<LayerList> work;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].attachment == 0) continue;
        const std::vector<std::size_t>& members = by_attachment[entries[k].attachment];
        if (members.front() != k || members.size() < 2) continue;
        std::vector<MethylEntry> group;
        for (std::size_t j : members) group.push_back(entries[j]);
        add_group_atom(self, work, group);
    }

    // A working list made for a group that then got no atom writes back the
    // list as it came.
    finish_layer(self, work ? &*work : nullptr, "The second layer pseudo atoms are added successfully.");
}

}  // namespace varnex
