// The ring-closure macro (".vrl").
//
// The cut bond of every non-aromatic ring stays open in the residue library
// entry, and a MOL2 bond beyond an atom's fourth is not in it at all. The
// macro closes them again with distance restraints: one on the bond length
// (weighted) and one from each atom of the bond to every other bonded
// neighbour of its partner, each within 0.01 Angstrom of the distance
// measured on the residue's coordinates.

#include <cmath>
#include <string>
#include <vector>

#include "driver/complookup.h"
#include "driver/freeformat.h"
#include "driver/outputfiles.h"
#include "driver/runend.h"
#include "mol2/readfrommol2_class.h"

namespace varnex {

std::string escape_atom_name(std::string_view atom_name) {
    std::string escaped;
    for (char c : atom_name) {
        if (c == '\'') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

float calculate_atom_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float dx = a[0] - b[0];
    float dy = a[1] - b[1];
    float dz = a[2] - b[2];
    float sum = dx * dx;
    sum = sum + dy * dy;
    sum = sum + dz * dz;
    return std::sqrt(sum);
}

namespace {

constexpr float UPL_LOL_DEV = 0.01f;
constexpr float WEIGHT = 10.0f;
constexpr int LEVEL = 0;

// A restraint bond: its two atoms as residue numbers.
struct RestraintBond {
    int atom_1 = 0;
    int atom_2 = 0;
};

bool is_control(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

// A text as a message can show it: control characters written as ^X.
std::string visible(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (is_control(c)) {
            out += '^';
            out += c == 127 ? '?' : static_cast<char>(c + 64);
        } else {
            out += c;
        }
    }
    return out;
}

// A double quote ends an atom label and a backslash escapes the character
// after it; neither, nor a control character, can stand in a label.
bool fits_in_label(std::string_view s) {
    for (char c : s)
        if (c == '"' || c == '\\' || is_control(c)) return false;
    return true;
}

// The residue number of a restraint bond's atom: the residue atom that
// stands for the component atom of that name. The library writer may have
// renamed residue atoms since (overlap atoms, room for dummy names), so the
// name is looked up among the component atoms, whose names it keeps; with
// the dummy atoms at the start every real atom has moved three places.
int restraint_atom(const mmcif& self, const FixedText<6>& name_1, const FixedText<6>& name_2, int which) {
    const vorlaresidue& res = self.vorla_residue;
    const FixedText<6>& name = which == 1 ? name_1 : name_2;
    const int i = first_atom_named(self, name);
    if (i == 0)
        fail({"Error: The bond " + visible(name_1.trimmed()) + " - " + visible(name_2.trimmed()) +
              " cannot be restrained: no atom of the residue is named " + visible(name.trimmed()) + "."});
    const int r = self.chemical_component_atom_ptr(i).cca_vorla_atom_order +
                  (dummy_overlap_atoms(res.cr_overlap_option) ? kDummyAtomsAtEachEnd : 0);
    if (r < 1 || r > res.cr_atom_counter)
        fail({"Error: The atom " + visible(name.trimmed()) + " of the bond to be restrained has no residue atom."});
    return r;
}

void check_label_name(std::string_view name, const char* what) {
    if (!fits_in_label(name))
        fail({"Error: The " + std::string(what) + " " + visible(trim_right(name)) +
              " cannot stand in the ring-closure macro: it holds a double quote, a backslash or a control character."});
}

// Two decimals in the shortest field that holds them.
std::string limit_text(float v) { return std::string(trim_left(format_fixed(v, 32, 2))); }

class MacroWriter {
public:
    MacroWriter(const mmcif& self, RecordFile& out) : res_(self.vorla_residue), out_(out) {
        std::string name(self.filename.trimmed());
        for (char& c : name)
            if (is_control(c)) c = ' ';
        input_name_ = name;
    }

    void block(const RestraintBond& bond);

private:
    const vorlaatom& atom(int r) const { return res_.cr_atom_ptr(r); }
    std::string label(int r) const {
        return "\"" + escape_atom_name(atom(r).ca_atom_name.trimmed()) + " @" + res_.cr_name.str() + "\"";
    }
    void line(const FixedRecord& record) { out_.add(record); }
    // The restraints from atom `from` to the bonded neighbours of `to`, its
    // partner excluded.
    void neighbour_restraints(int from, int to);
    // One restraint on the distance between two atoms, measured on their
    // coordinates; the one on the bond itself carries the weight.
    void restraint(int from, int to, bool bond);

    const vorlaresidue& res_;
    RecordFile& out_;
    std::string input_name_;
};

void MacroWriter::block(const RestraintBond& bond) {
    const int a1 = bond.atom_1;
    const int a2 = bond.atom_2;
    line(FixedRecord().A("# Copyright (c) 2026 The varnex developers"));
    line(FixedRecord().A("#"));
    line(FixedRecord().A("# Generated by varnex from input file ").A(input_name_));
    line(FixedRecord());
    line(FixedRecord().A("var info echo n m"));
    line(FixedRecord());
    line(FixedRecord().A("syntax $macro:"));
    line(FixedRecord());
    line(FixedRecord().A("info:=none; echo:=off"));
    line(FixedRecord());
    line(FixedRecord().A("n=ndco"));
    restraint(a1, a2, true);
    line(FixedRecord().A("m=(ndco-n)/2"));
    neighbour_restraints(a1, a2);
    neighbour_restraints(a2, a1);
    line(FixedRecord().A("unset info"));
    line(FixedRecord().A("print \"    ${ndco-n} distance restraints for closing $m rings added.\""));
}

void MacroWriter::neighbour_restraints(int from, int to) {
    for (int neighbour : atom(to).ca_connected_atoms)
        if (neighbour != 0 && neighbour != from) restraint(from, neighbour, false);
}

void MacroWriter::restraint(int from, int to, bool bond) {
    float d = calculate_atom_distance(atom(from).ca_xyz_coords, atom(to).ca_xyz_coords);
    line(FixedRecord().A("distance make ").A(label(from)).A(" \\"));
    FixedRecord second;
    second.X(14)
        .A(label(to))
        .A(bond ? "level=" : " level=")
        .I(LEVEL, 1)
        .A(" lol=")
        .A(limit_text(d - UPL_LOL_DEV))
        .A(" upl=")
        .A(limit_text(d + UPL_LOL_DEV));
    if (bond) second.A(" weight=").F(WEIGHT, 4, 1);
    line(second);
}

}  // namespace

std::string cut_bond_file_name(const vorlaresidue& residue) {
    return std::string(residue.outputfilename.trimmed()) + ".vrl";
}

RecordFile create_cut_bond_records(const mmcif& self) {
    const vorlaresidue& res = self.vorla_residue;

    // The restraint bonds: the cut non-aromatic ring bonds, then the bonds
    // beyond an atom's fourth.
    std::vector<std::pair<FixedText<6>, FixedText<6>>> names;
    for (int i = 1; i <= self.cut_bond_counter_non_aro; ++i) {
        const chemicalcomponentbond& b = self.chemical_component_bond_ptr(self.cut_bond_indexes_non_aro(i));
        names.emplace_back(b.ccb_atom_id_1, b.ccb_atom_id_2);
    }
    for (int i = 1; i <= self.cut_bond_counter_complex; ++i) {
        const chemicalcomponentbond& b = self.chemical_component_complex_bond(i);
        names.emplace_back(b.ccb_atom_id_1, b.ccb_atom_id_2);
    }

    // Every atom and the residue name must be resolvable and fit into a
    // label before anything is built.
    check_label_name(res.cr_name.view(), "residue name");
    std::vector<RestraintBond> bonds;
    for (const auto& pair : names) {
        RestraintBond bond;
        bond.atom_1 = restraint_atom(self, pair.first, pair.second, 1);
        bond.atom_2 = restraint_atom(self, pair.first, pair.second, 2);
        for (int r : {bond.atom_1, bond.atom_2}) {
            check_label_name(res.cr_atom_ptr(r).ca_atom_name.trimmed(), "atom name");
            for (int neighbour : res.cr_atom_ptr(r).ca_connected_atoms)
                if (neighbour != 0) check_label_name(res.cr_atom_ptr(neighbour).ca_atom_name.trimmed(), "atom name");
        }
        bonds.push_back(bond);
    }

    RecordFile out(cut_bond_file_name(res), "ring-closure macro file");
    MacroWriter writer(self, out);
    for (const RestraintBond& bond : bonds) writer.block(bond);
    return out;
}

void report_cut_bond_file(const mmcif& self) {
    say({"Successfully wrote ", self.vorla_residue.outputfilename.trimmed(), ".vrl."});
}

void write_cut_bond_file(mmcif& self) {
    const RecordFile out = create_cut_bond_records(self);
    install_files({&out});
    report_cut_bond_file(self);
}

}  // namespace varnex
