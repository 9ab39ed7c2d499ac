// The choice of the first and last backbone atoms, and the lowering of the
// amino-acid flag and the overlap option when the component lacks the
// terminal atoms that they need.

#include <string>

#include "driver/free_format.h"
#include "driver/component_lookup.h"
#include "ordering/ordering.h"

namespace varnex {

namespace {

bool begins_with_h(const BondAtomName& name) { return name.at(1) == 'H'; }

// Whether some bond joins an atom named "N" and an atom whose name begins
// with H.
bool n_bonded_to_hydrogen(const mmcif& self) {
    for (int i = 1; i <= self.chemical_component_bond_counter; ++i) {
        const chemicalcomponentbond& bond = self.chemical_component_bond_ptr(i);
        if ((bond.ccb_atom_id_1 == "N" && begins_with_h(bond.ccb_atom_id_2)) ||
            (bond.ccb_atom_id_2 == "N" && begins_with_h(bond.ccb_atom_id_1)))
            return true;
    }
    return false;
}

// The default end atom: the first atom (searching from the given end of the
// table) whose name does not begin with H and whose element is not hydrogen;
// failing that, the first whose element is not hydrogen (a lone metal ion
// named "HG"); 0 when neither exists. The element test keeps a hydrogen whose
// name does not begin with H ("OH", "C", or "****" from some MOL2 writers)
// off the backbone, which holds heavy atoms only.
int default_end_atom(const mmcif& self, bool from_last) {
    const int n = self.chemical_component_atom_counter;
    for (int pass = 1; pass <= 2; ++pass) {
        for (int k = 1; k <= n; ++k) {
            const int i = from_last ? n + 1 - k : k;
            const chemicalcomponentatom& atom = self.chemical_component_atom_ptr(i);
            const bool heavy = atom.cca_type_symbol != "H";
            const bool usable = pass == 1 ? heavy && atom.cca_atom_id.at(1) != 'H' : heavy;
            if (usable) return i;
        }
    }
    return 0;
}

// A backbone end that the command line named but no atom bears: the user is
// told that the default takes its place. `named` is the name as given (the
// end's own name is cut to six characters); a caller that set the end's name
// directly has no given name, and the end's name stands for it.
void warn_if_missing(const atom_id& end, const std::string& named) {
    if (end.atom_id.is_blank() || end.atom_index != 0) return;
    const std::string name = named.empty() ? std::string(end.atom_id.trimmed()) : named;
    say({"Warning! There is no atom named " + name + ": the default backbone end is used."});
}

// Keeps a given name that an atom bears; otherwise takes the default atom's
// name, or a blank name when there is no default.
void keep_or_default(const mmcif& self, atom_id& end, int default_index) {
    if (!end.atom_id.is_blank() && end.atom_index != 0) return;
    if (default_index == 0) {
        end.atom_id = "";
        return;
    }
    end.atom_id = self.chemical_component_atom_ptr(default_index).cca_atom_id.view();
}

}  // namespace

void check_start_end_atoms(mmcif& self) {
    self.start_atom.atom_index = 0;
    self.end_atom.atom_index = 0;
    if (!self.start_atom.atom_id.is_blank())
        self.start_atom.atom_index = first_atom_named(self, self.start_atom.atom_id);
    if (!self.end_atom.atom_id.is_blank())
        self.end_atom.atom_index = first_atom_named(self, self.end_atom.atom_id);
    warn_if_missing(self.start_atom, self.named_start_atom);
    warn_if_missing(self.end_atom, self.named_end_atom);

    const bool n_complete = first_atom_named(self, "N") > 0 && n_bonded_to_hydrogen(self);
    const bool oxt_exists = find_bond(self, "OXT", "C") > 0;
    const bool hxt_exists = oxt_exists && find_bond(self, "HXT", "OXT") > 0;
    const bool c_complete = first_atom_named(self, "C") > 0 && oxt_exists && hxt_exists;

    int& option = self.vorla_residue.cr_overlap_option;
    bool start_is_n = false;
    bool end_is_c = false;
    if (self.chemical_component_is_aa) {
        start_is_n = n_complete;
        end_is_c = c_complete;
        if (n_complete && c_complete) {
            option = kOverlapNoneOrBoth;
        } else {
            self.chemical_component_is_aa = false;
            option = n_complete ? kOverlapStartOnly : c_complete ? kOverlapEndOnly : kOverlapNoneOrBoth;
        }
    } else if (option == kOverlapStartOnly) {
        start_is_n = n_complete;
        if (!n_complete) option = kOverlapNoneOrBoth;
    } else if (option == kOverlapEndOnly) {
        end_is_c = c_complete;
        if (!c_complete) option = kOverlapNoneOrBoth;
    }

    if (start_is_n)
        self.start_atom.atom_id = "N";
    else
        keep_or_default(self, self.start_atom, default_end_atom(self, false));
    if (end_is_c)
        self.end_atom.atom_id = "C";
    else
        keep_or_default(self, self.end_atom, default_end_atom(self, true));

    self.start_atom.atom_index = 0;
    self.end_atom.atom_index = 0;
    if (self.print_info) say({"The start and end backbone atoms are determined successfully."});
}

}  // namespace varnex
