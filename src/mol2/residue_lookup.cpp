// Name lookup in the residue entry.

#include "mol2/readfrommol2_class.h"

namespace varnex {

int search_atom_index(const mmcif& self, const BondAtomName& atom_id) {
    const vorlaresidue& res = self.vorla_residue;
    int found = 0;
    for (int i = 1; i <= res.cr_atom_counter; ++i)
        if (res.cr_atom_ptr(i).ca_atom_name == atom_id) found = i;
    return found;
}

}  // namespace varnex
