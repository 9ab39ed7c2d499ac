#include "residue/vorlaresidue_class.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "driver/free_format.h"
#include "driver/number_format.h"
#include "driver/output/output_files.h"
#include "driver/run_end.h"

namespace varnex {

void initialize_cr_atoms(vorlaresidue& self) {
    for (int i = 1; i <= self.cr_atom_counter; ++i) {
        vorlaatom& a = self.cr_atom_ptr(i);
        a.ca_atom_type = "blank";
        a.ca_in_aromatic_cycle = false;
        a.ca_is_backbone_atom = false;
        a.ca_pseudo_atom = 0;
    }
}

void vorlaresidue_destructor(vorlaresidue& self) {
    if (self.cr_dihedral_angle_ptr.allocated()) self.cr_dihedral_angle_ptr.deallocate();
    if (self.cr_atom_ptr.allocated()) self.cr_atom_ptr.deallocate();
    if (self.cr_adjacency_matrix.allocated()) self.cr_adjacency_matrix.deallocate();
    if (self.cr_atoms_tmp.allocated()) self.cr_atoms_tmp.deallocate();
    if (self.cr_bonds_tmp.allocated()) self.cr_bonds_tmp.deallocate();
    if (self.cr_pseudo_atom_indexes.allocated()) self.cr_pseudo_atom_indexes.deallocate();
}

void print_vorla_atoms(const vorlaresidue& self) {
    say({"atoms", '\t', "orders"});
    say({"this%atom_counter = ", self.cr_atom_counter});
    for (int i = 1; i <= self.cr_atom_counter; ++i) {
        const vorlaatom& a = self.cr_atom_ptr(i);
        say({a.ca_atom_name, '\t', a.ca_atom_order});
    }
}

void print_vorla_residue(const vorlaresidue& self) {
    const char* stars68 = "********************************************************************";
    say({"*******************Vorla Residue************************************"});
    say({"cr name = ", self.cr_name});
    say({"cr fist atom = ", self.cr_first_atom});
    say({"cr last atom = ", self.cr_last_atom});
    say({"cr is aa = ", self.cr_is_aa});
    if (self.cr_atom_counter == 0) {
        say({"There is not any cr atom available!"});
    } else {
        say({"***********Vorla Atoms***********"});
        for (int i = 1; i <= self.cr_atom_counter; ++i) {
            const vorlaatom& a = self.cr_atom_ptr(i);
            say({"-------", i, "-------"});
            say({"atom order = ", a.ca_atom_order});
            say({"atom name = ", a.ca_atom_name});
            say({"atom type = ", a.ca_atom_type});
            say({"xyz coord = ", a.ca_xyz_coords[0], a.ca_xyz_coords[1], a.ca_xyz_coords[2]});
            say({"connected atoms = ", a.ca_connected_atoms[0], a.ca_connected_atoms[1],
                 a.ca_connected_atoms[2], a.ca_connected_atoms[3]});
            say({"pseudo atom = ", a.ca_pseudo_atom});
            say({"is backbone atom = ", a.ca_is_backbone_atom});
            say({"in aromatic cycle = ", a.ca_in_aromatic_cycle});
            say({"-------------------"});
        }
    }
    if (self.cr_dihedral_angle_counter == 0) {
        say({"There is not any cr rotatable angle available!"});
    } else {
        say({"***********Vorla Rotatable Angles***********"});
        for (int i = 1; i <= self.cr_dihedral_angle_counter; ++i) {
            const vorladihedralangle& d = self.cr_dihedral_angle_ptr(i);
            say({"-------", i, "-------"});
            // The name as its six-character library field, or whole when longer.
            say({"name = ", d.cda_name.sub(1, std::max<std::size_t>(6, d.cda_name.trimmed().size()))});
            say({"atom numbers ", d.cda_atom_numbers[0], d.cda_atom_numbers[1], d.cda_atom_numbers[2],
                 d.cda_atom_numbers[3]});
            say({"last affected atom = ", d.cda_last_affected_atom});
        }
    }
    say({stars68});
}

namespace {

// The field without trailing blanks, nor the NULs of a field never set.
std::string_view without_trailing_blanks(std::string_view field) {
    std::size_t n = field.size();
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
    return field.substr(0, n);
}

// Checks that an overlap atom holds its name and gives it the name of the
// atom it stands for.
void rename_overlap_atom(vorlaresidue& self, int atom, const char* overlap_name, const char* new_name,
                         const char* message) {
    if (atom < 1 || atom > self.cr_atom_counter || self.cr_atom_ptr(atom).ca_atom_name != overlap_name)
        fail({message});
    self.cr_atom_ptr(atom).ca_atom_name = new_name;
}

void rename_overlap_atoms(vorlaresidue& self) {
    if (overlap_at_start(self.cr_is_aa, self.cr_overlap_option)) {
        rename_overlap_atom(self, 1, "Cover", "C", "Error! The first atom of the chemical component is not Cover!");
        rename_overlap_atom(self, 2, "Oover", "O", "Error! The second atom of the chemical component is not Oover!");
    }
    if (overlap_at_end(self.cr_is_aa, self.cr_overlap_option))
        rename_overlap_atom(self, self.cr_atom_counter, "Nover", "N",
                            "Error! The last atom of the chemical component is not Nover!");
}

// The library describes the elements of the types that have no rule of
// their own: halogens by their atomic number, every default type as 99.
struct ListedType {
    const char* name;
    int first;
    int second;
};
constexpr ListedType kHalogens[] = {{"FLUOR", 1, 9}, {"CHLOR", 1, 17}, {"BROM", 1, 35}, {"IOD", 1, 53}};

bool is_halogen(const AtomType& type) {
    for (const ListedType& h : kHalogens)
        if (type.trimmed() == h.name) return true;
    return false;
}

bool is_listed_type(const AtomType& type) { return type.sub(3, 5) == "XXX" || is_halogen(type); }

FixedRecord type_line(int k, const AtomType& type) {
    int first = 0, second = 99;
    for (const ListedType& h : kHalogens)
        if (type.trimmed() == h.name) {
            first = h.first;
            second = h.second;
            break;
        }
    // I4 k, 1X, A5 type, F10.2 1.0, I5, I5
    FixedRecord r("the atom type ", type.trimmed());
    r.I(k, 4, "type number").X(1).A(type).F(1.0f, 10, 2).I(first, 5).I(second, 5);
    return r;
}

// The atoms whose types the atom-type block names: the first atom of every
// halogen or default type.
std::vector<int> new_atom_types(const vorlaresidue& self) {
    std::vector<int> listed;
    std::unordered_set<std::string> seen;
    for (int i = 1; i <= self.cr_atom_counter; ++i) {
        const AtomType& type = self.cr_atom_ptr(i).ca_atom_type;
        if (!is_listed_type(type)) continue;
        // Types of one width compare as their whole fields.
        if (seen.insert(type.str()).second) listed.push_back(i);
    }
    return listed;
}

// The residue name as written: a name that begins with a digit gets a
// letter in front and loses its fourth character.
FixedText<4> written_residue_name(const FixedText<4>& name) {
    const char c = name.at(1);
    if (c >= '0' && c <= '9') return FixedText<4>("A" + std::string(name.sub(1, 3)));
    return name;
}

FixedRecord residue_line(const vorlaresidue& self) {
    int first = self.cr_first_atom;
    int last = self.cr_atom_counter;
    if (self.cr_is_aa) {
        last = self.cr_last_atom;
    } else if (dummy_overlap_atoms(self.cr_overlap_option)) {
        // Behind the start dummies and before the last end dummy.
        first = self.cr_first_atom + 2;
        last = self.cr_atom_counter - 1;
    }
    const FixedText<4> name = written_residue_name(self.cr_name);
    // A10 "RESIDUE", A4 name, 1X, I5 angles, I5 atoms, I5 first, I5 last
    FixedRecord r("the residue ", name.trimmed());
    r.A("RESIDUE", 10).A(name).X(1);
    r.I(self.cr_dihedral_angle_counter, 5, "torsion angle count").I(self.cr_atom_counter, 5, "atom count");
    r.I(first, 5, "first atom number").I(last, 5, "last atom number");
    return r;
}

// The library's name field holds six characters; the torsion stage names
// angles with their whole running number, and a longer name is refused here
// together with every other field that does not fit.
constexpr int kTorsionNameColumns = 6;

FixedRecord torsion_line(const vorladihedralangle& angle) {
    const std::string_view name = angle.cda_name.trimmed();
    // I4, 1X, A6 name, I4 0, I5 0, F10.4 0.0, 4 x I5 atoms, I5 last affected
    FixedRecord r("the torsion angle ", static_cast<int>(name.size()) <= kTorsionNameColumns
                                            ? std::string(name)
                                            : std::to_string(angle.cda_order));
    r.I(angle.cda_order, 4, "number").X(1).A(angle.cda_name.view(), kTorsionNameColumns, "name");
    r.I(0, 4).I(0, 5).F(0.0f, 10, 4);
    for (int number : angle.cda_atom_numbers) r.I(number, 5, "atom number");
    r.I(angle.cda_last_affected_atom, 5, "last affected atom number");
    return r;
}

FixedRecord atom_line(const vorlaatom& atom) {
    static const char* const kAxis[] = {"x coordinate", "y coordinate", "z coordinate"};
    // I4, 1X, A5 name, A5 type, I5 0, F10.4 0.0, 3 x F10.4, 4 x I5 bonded, I5 pseudo
    FixedRecord r("the atom ", atom.ca_atom_name.trimmed());
    r.I(atom.ca_atom_order, 4, "atom number").X(1).A(atom.ca_atom_name).A(atom.ca_atom_type).I(0, 5).F(0.0f, 10, 4);
    for (int c = 0; c < 3; ++c) r.F(atom.ca_xyz_coords[static_cast<std::size_t>(c)], 10, 4, kAxis[c]);
    for (int number : atom.ca_connected_atoms) r.I(number, 5, "bonded-atom number");
    r.I(atom.ca_pseudo_atom, 5, "pseudo-atom number");
    return r;
}

// A library entry never holds a coordinate that is not a number.
void check_finite_coordinates(const vorlaresidue& self) {
    for (int i = 1; i <= self.cr_atom_counter; ++i) {
        const vorlaatom& atom = self.cr_atom_ptr(i);
        for (float x : atom.ca_xyz_coords)
            if (!std::isfinite(x))
                fail({"Error! The coordinates of the atom " + std::string(atom.ca_atom_name.trimmed()) +
                      " are not finite numbers."});
    }
}

}  // namespace

RecordFile create_vorla_residue_records(vorlaresidue& self) {
    rename_overlap_atoms(self);
    if (dummy_overlap_atoms(self.cr_overlap_option)) add_dummy_overlap_atoms(self);
    check_finite_coordinates(self);

    RecordFile lib(std::string(self.cr_output_file.trimmed()), "residue library file");

    lib.add("REMARK This residue is converted from PDB Protein Databank automatically.");
    lib.add(FixedRecord().A("       Full name: ").A(without_trailing_blanks(self.cr_remark.view())));
    lib.add(FixedRecord().A("       From PDB : ").A(
        without_trailing_blanks(self.cr_pdbx_model_coordinates_db_code.view())));
    lib.add("");

    const std::vector<int> listed = new_atom_types(self);
    if (!listed.empty()) {
        // A9 "ATOMTYPES", I6 count, F10.2 0.1
        lib.add(FixedRecord("the atom-type block")
                    .A("ATOMTYPES", 9)
                    .I(static_cast<int>(listed.size()), 6, "type count")
                    .F(0.1f, 10, 2));
        for (std::size_t k = 1; k <= listed.size(); ++k)
            lib.add(type_line(static_cast<int>(k), self.cr_atom_ptr(listed[k - 1]).ca_atom_type));
        lib.add("");
    }

    lib.add(residue_line(self));

    if (self.cr_dihedral_angle_counter != 0) {
        for (int i = 1; i <= self.cr_dihedral_angle_counter; ++i) lib.add(torsion_line(self.cr_dihedral_angle_ptr(i)));
    } else {
        say({"Warning! There is not any rotatable angle available"});
    }

    if (self.cr_atom_counter != 0) {
        for (int i = 1; i <= self.cr_atom_counter; ++i) lib.add(atom_line(self.cr_atom_ptr(i)));
    } else {
        say({"Error! There is not any atom available"});
    }
    return lib;
}

void create_vorla_residue_file(vorlaresidue& self) {
    const RecordFile lib = create_vorla_residue_records(self);
    install_files({&lib});
}

}  // namespace varnex
