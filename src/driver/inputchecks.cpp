#include "driver/inputchecks.h"

#include <string>
#include <unordered_set>

#include "driver/runend.h"

namespace varnex {

void check_atom_count(long long atoms) {
    if (atoms > kMaxComponentAtoms)
        fail({"Error! The chemical component has " + std::to_string(atoms) +
              " atoms; a residue library entry holds at most " + std::to_string(kMaxComponentAtoms) + "."});
}

void check_table_rows(const char* what, long long rows) {
    if (rows > kMaxTableRows)
        fail({"Error! The " + std::string(what) + " table of the chemical component has " + std::to_string(rows) +
              " rows; at most " + std::to_string(kMaxTableRows) + " are read."});
}

void check_unique_atom_names(const mmcif& self) {
    const Table<chemicalcomponentatom>& atoms = self.chemical_component_atom_ptr;
    std::unordered_set<std::string_view> seen;
    // The first repeat in file order is named.
    for (const chemicalcomponentatom& a : atoms) {
        if (!seen.insert(a.cca_atom_id.view()).second)
            fail({"Error! The atom name " + std::string(a.cca_atom_id.trimmed()) +
                  " occurs more than once in the chemical component."});
    }
}

}  // namespace varnex
