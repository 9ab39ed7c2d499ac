// The library atom types: from the element symbol, the number of bonded
// atoms, the first letters of the bonded atoms' names, the input's aromatic
// flags, the backbone flag and the formal charge.

#include <string>

#include "driver/free_format.h"
#include "geometry/geometry.h"

namespace varnex {

namespace {

// Elements without a rule of their own that are typed as metals.
constexpr const char* kMetalList =
    ",AG,AL,AS,AT,AU,B,BE,CA,CD,CO,CR,CU,FE,GA,HF,HG,IN,IR,K,LI,MG,MN,MO,NA,NI,OS,PB,PD,PT,RE,RH,RU,SB,SC,SE,SI,SN,"
    "SR,TA,TE,U,V,W,Y,ZN,ZR,";

// Looks up residue and component atoms for the rules. A number that names
// no atom (an empty bonded-atom slot, a residue atom without a component
// atom) has no name and no flags, so no rule that needs it can hold.
class Atoms {
public:
    explicit Atoms(const mmcif& self) : self_(self), r_(self.vorla_residue) {}

    bool residue_exists(int i) const { return i >= 1 && i <= r_.cr_atom_counter; }
    bool component_exists(int c) const { return c >= 1 && c <= self_.chemical_component_atom_counter; }

    bool name_begins(int i, char letter) const {
        return residue_exists(i) && r_.cr_atom_ptr(i).ca_atom_name.at(1) == letter;
    }
    const chemicalcomponentatom* component_of(int i) const {
        if (!residue_exists(i)) return nullptr;
        const int c = r_.cr_atom_ptr(i).ca_cc_atom_order;
        return component_exists(c) ? &self_.chemical_component_atom_ptr(c) : nullptr;
    }
    bool aromatic(int i) const {
        const chemicalcomponentatom* c = component_of(i);
        return c != nullptr && c->cca_pdbx_aromatic_flag;
    }

private:
    const mmcif& self_;
    const vorlaresidue& r_;
};

// The type of residue atom i by the rule of its element; the default type
// when no condition of a typed element's rule holds.
AtomType rule_type(const Atoms& atoms, const vorlaresidue& r, int i, const AtomType& default_type) {
    const vorlaatom& atom = r.cr_atom_ptr(i);
    const chemicalcomponentatom* own = atoms.component_of(i);
    if (own == nullptr) return default_type;

    const int bonded = atom.ca_connected_atoms[0];
    const int bonded_2 = atom.ca_connected_atoms[1];
    int bond_counter = 0;
    for (int slot : atom.ca_connected_atoms)
        if (slot > 0) ++bond_counter;

    const FixedText<3>& symbol = own->cca_type_symbol;
    if (symbol == "H") {
        // A hydrogen without a bonded atom has nothing to be typed by.
        if (!atoms.residue_exists(bonded)) return default_type;
        if (atoms.name_begins(bonded, 'N')) return "H_AMI";
        if (atoms.name_begins(bonded, 'S')) return "H_SUL";
        if (atoms.name_begins(bonded, 'O')) return "H_OXY";
        if (own->cca_pdbx_aromatic_flag || atoms.aromatic(bonded)) return "H_ARO";
        if (atoms.name_begins(bonded, 'C')) return "H_ALI";
        return default_type;
    }
    if (symbol == "C") {
        if (bond_counter == 4) return "C_ALI";
        if (bond_counter == 3) return own->cca_pdbx_aromatic_flag ? "C_ARO" : "C_BYL";
        return default_type;
    }
    if (symbol == "N") return atom.ca_is_backbone_atom ? "N_AMI" : "N_AMO";
    if (symbol == "O") {
        if (bond_counter == 1) return "O_BYL";
        if (bond_counter == 2) {
            if (atoms.name_begins(bonded, 'H') || atoms.name_begins(bonded_2, 'H')) return "O_HYD";
            return "O_EST";
        }
        return default_type;
    }
    if (symbol == "S") return bond_counter == 1 ? "S_OXY" : "S_RED";
    if (symbol == "P") return "P_ALI";
    if (symbol == "F") return "FLUOR";
    if (symbol == "CL") return "CHLOR";
    if (symbol == "BR") return "BROM ";
    if (symbol == "I") return "IOD  ";

    const std::string key = "," + std::string(symbol.trimmed()) + ",";
    if (own->cca_charge > 0 || std::string(kMetalList).find(key) != std::string::npos) return "METAL";
    say({"Warning! There is not any rule to determine the atom type: ", atom.ca_atom_name,
         ". It is set to X_XXX in the residue file."});
    return "X_XXX";
}

}  // namespace

void determine_atom_types(mmcif& self) {
    vorlaresidue& r = self.vorla_residue;
    const Atoms atoms(self);
    const int n = r.cr_atom_counter;
    for (int i = 1; i <= n; ++i) {
        vorlaatom& atom = r.cr_atom_ptr(i);
        if (is_pseudo(atom)) continue;
        const AtomType default_type(std::string(1, atom.ca_atom_name.at(1)) + "_XXX");
        atom.ca_atom_type = rule_type(atoms, r, i, default_type);
        if (atom.ca_atom_type.sub(2, 5) == "_XXX" && atom.ca_atom_name.sub(2, 5) != "over")
            say({"Warning: Unknown atom type ", atom.ca_atom_name.trimmed(), ". It is set to ",
                 atom.ca_atom_type.trimmed(), " in the residue file."});
    }

    // The overlap atoms at the chain ends: Cover is a carbonyl carbon and
    // Nover a backbone nitrogen of the neighbouring residues.
    const bool fix_start = overlap_at_start(r.cr_is_aa, r.cr_overlap_option);
    const bool fix_end = overlap_at_end(r.cr_is_aa, r.cr_overlap_option);
    if (n >= 1 && fix_start && r.cr_atom_ptr(1).ca_atom_name.at(1) == 'C') r.cr_atom_ptr(1).ca_atom_type = "C_BYL";
    if (n >= 1 && fix_end && r.cr_atom_ptr(n).ca_atom_name.at(1) == 'N') r.cr_atom_ptr(n).ca_atom_type = "N_AMI";

    if (self.print_info) say({"The atom types are determined successfully."});
}

}  // namespace varnex
