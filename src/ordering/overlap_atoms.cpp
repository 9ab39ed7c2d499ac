// The peptide overlap atoms: "Cover" and "Oover" stand for the carbonyl
// group of the preceding residue, "Nover" for the nitrogen of the following
// one. They are made from terminal atoms of the component tables before any
// bond matrix is built.

#include "driver/free_format.h"
#include "driver/run_end.h"
#include "driver/component_lookup.h"
#include "ordering/ordering.h"

namespace varnex {

namespace {

// Whether the atom at row index (0 or past the table: no atom) has the
// element symbol.
bool element_is(const mmcif& self, int index, const char* symbol) {
    if (index < 1 || index > self.chemical_component_atom_counter) return false;
    return self.chemical_component_atom_ptr(index).cca_type_symbol == symbol;
}

// The bond that joins the start atom to the hydrogen that becomes Cover,
// among bonds first..last. A hydrogen is an atom whose name begins with H;
// one named other than plain "H" is preferred (of the amide hydrogens "H"
// and "H2" of an amino acid, "H2" is taken). Returns the bond row, or 0, and
// the hydrogen's name.
int find_amide_hydrogen_bond(const mmcif& self, int first, int last, BondAtomName& h_name) {
    const BondAtomName& start = self.start_atom.atom_id;
    for (int pass = 1; pass <= 2; ++pass) {
        auto is_candidate = [pass](const BondAtomName& name) {
            if (pass == 1) return name != "H" && name.at(1) == 'H';
            return name == "H";
        };
        for (int i = first; i <= last; ++i) {
            const chemicalcomponentbond& bond = self.chemical_component_bond_ptr(i);
            if (is_candidate(bond.ccb_atom_id_1) && bond.ccb_atom_id_2 == start) {
                h_name = bond.ccb_atom_id_1;
                return i;
            }
            if (is_candidate(bond.ccb_atom_id_2) && bond.ccb_atom_id_1 == start) {
                h_name = bond.ccb_atom_id_2;
                return i;
            }
        }
    }
    return 0;
}

void rename_atom(chemicalcomponentatom& atom, const char* name, const char* element) {
    atom.cca_atom_id = name;
    atom.cca_alt_atom_id = name;
    atom.cca_type_symbol = element;
}

// The side of the bond named old_name becomes new_name (the first side when
// both are).
void rename_bond_side(chemicalcomponentbond& bond, const BondAtomName& old_name, const char* new_name) {
    if (bond.ccb_atom_id_1 == old_name)
        bond.ccb_atom_id_1 = new_name;
    else if (bond.ccb_atom_id_2 == old_name)
        bond.ccb_atom_id_2 = new_name;
}

void make_cover_oover_bond(chemicalcomponentbond& bond) {
    bond.ccb_atom_id_1 = "Cover";
    bond.ccb_atom_id_2 = "Oover";
    bond.ccb_value_order = "SING";
    bond.ccb_pdbx_aromatic_flag = false;
    bond.ccb_in_aromatic_cycle = false;
}

const char* const kNoHydrogen = "Error! There is not any H atom bonded to the first backbone atom N.";
const char* const kNoHxt = "Error! There is not any HXT atom bonded to the first backbone atom N.";

}  // namespace

void add_overlap_to_start(mmcif& self) {
    const int n = self.chemical_component_atom_counter;
    const int m = self.chemical_component_bond_counter;

    // The new Oover atom and Cover-Oover bond take row 1 of each table; the
    // rows read start at row 2. The other fields get a freshly read row's
    // values.
    chemicalcomponentatom oover;
    oover.cca_vorla_atom_order = 1;
    chemicalcomponentbond cover_oover;
    self.chemical_component_atom_ptr.insert(1, oover);
    self.chemical_component_bond_ptr.insert(1, cover_oover);
    self.chemical_component_atom_counter = n + 1;
    self.chemical_component_bond_counter = m + 1;
    self.start_atom.atom_index += 1;

    if (!element_is(self, self.start_atom.atom_index, "N"))
        fail({"Error! First atom of the backbone must be N in order to add overlap atoms to the start of the "
              "chemical component."});

    BondAtomName h_name("");
    const int h_bond = find_amide_hydrogen_bond(self, 2, m + 1, h_name);
    const int h_atom = h_bond == 0 ? 0 : last_atom_named(self, h_name, 2);
    if (h_bond == 0 || h_atom == 0) fail({kNoHydrogen});

    rename_atom(self.chemical_component_atom_ptr(h_atom), "Cover", "C");
    rename_bond_side(self.chemical_component_bond_ptr(h_bond), h_name, "Cover");
    rename_atom(self.chemical_component_atom_ptr(1), "Oover", "O");
    make_cover_oover_bond(self.chemical_component_bond_ptr(1));

    if (self.print_info) say({"The overlap atoms are added to the N-terminus successfully."});
}

void add_overlap_to_end(mmcif& self) {
    // The terminal hydrogen and its bond to the oxygen must both exist before
    // either table is shrunk.
    const int hxt_atom = first_atom_named(self, "HXT");
    const int hxt_bond = find_bond(self, "HXT", "OXT");
    if (hxt_atom == 0 || hxt_bond == 0) fail({kNoHxt});

    self.chemical_component_atom_ptr.erase(hxt_atom);
    self.chemical_component_bond_ptr.erase(hxt_bond);
    self.chemical_component_atom_counter -= 1;
    self.chemical_component_bond_counter -= 1;
    if (hxt_atom < self.end_atom.atom_index) self.end_atom.atom_index -= 1;

    if (!element_is(self, self.end_atom.atom_index, "C"))
        fail({"Error! End atom of the backbone must be C in order to add overlap atoms to the end of the "
              "chemical component."});

    const int oxt_bond = find_bond(self, "OXT", self.end_atom.atom_id);
    const int oxt_atom = first_atom_named(self, "OXT");
    if (oxt_bond == 0 || oxt_atom == 0)
        fail({"Error! There is not any OXT atom bonded to the last backbone atom N."});

    rename_atom(self.chemical_component_atom_ptr(oxt_atom), "Nover", "N");
    rename_bond_side(self.chemical_component_bond_ptr(oxt_bond), "OXT", "Nover");

    if (self.print_info) say({"The overlap atoms are added to the C-terminus successfully."});
}

void add_overlap_atoms(mmcif& self) {
    if (!element_is(self, self.start_atom.atom_index, "N"))
        fail({"Error! First atom of the backbone must be N in order to add overlap atoms to the chemical "
              "component."});
    if (!element_is(self, self.end_atom.atom_index, "C"))
        fail({"Error! End atom of the backbone must be C in order to add overlap atoms to the chemical "
              "component."});

    BondAtomName h_name("");
    const int h_bond = find_amide_hydrogen_bond(self, 1, self.chemical_component_bond_counter, h_name);
    const int oxt_bond = find_bond(self, "OXT", self.end_atom.atom_id);
    const int hxt_bond = find_bond(self, "HXT", "OXT");

    // Of two atoms with one name the later counts; an atom that bears the
    // hydrogen's name is never taken as OXT or HXT.
    int h_atom = 0, oxt_atom = 0, hxt_atom = 0;
    for (int i = 1; i <= self.chemical_component_atom_counter; ++i) {
        const AtomName& name = self.chemical_component_atom_ptr(i).cca_atom_id;
        if (h_bond != 0 && name == h_name)
            h_atom = i;
        else if (name == "OXT")
            oxt_atom = i;
        else if (name == "HXT")
            hxt_atom = i;
    }

    if (h_bond == 0 || h_atom == 0) fail({kNoHydrogen});
    if (oxt_atom == 0 || oxt_bond == 0)
        fail({"Error! There is not any OXT atom bonded to the first backbone atom N."});
    if (hxt_atom == 0 || hxt_bond == 0) fail({kNoHxt});

    rename_atom(self.chemical_component_atom_ptr(h_atom), "Cover", "C");
    rename_atom(self.chemical_component_atom_ptr(oxt_atom), "Oover", "O");
    rename_atom(self.chemical_component_atom_ptr(hxt_atom), "Nover", "N");
    rename_bond_side(self.chemical_component_bond_ptr(h_bond), h_name, "Cover");
    rename_bond_side(self.chemical_component_bond_ptr(oxt_bond), "OXT", "Nover");
    make_cover_oover_bond(self.chemical_component_bond_ptr(hxt_bond));

    if (self.print_info) say({"The overlap atoms are added to the N-terminus and C-terminus successfully."});
}

}  // namespace varnex
