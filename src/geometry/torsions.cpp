// The rotatable torsion angles of the residue: the work tables that put the
// bonds into residue order, the choice of the rotatable bonds, the four atoms
// of each torsion, its name and the last atom that a rotation moves.

#include <array>
#include <vector>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/run_end.h"
#include "geometry/geometry.h"

namespace varnex {

namespace {

int filled_slots(const vorlaatom& atom) {
    int n = 0;
    for (int slot : atom.ca_connected_atoms)
        if (slot > 0) ++n;
    return n;
}

// A running number of a torsion name, whole: past 999 the name no longer
// fits the library's six-character field, which the library writer refuses
// after every stage has run.
std::string running_number(int counter) { return std::to_string(counter); }

// The last atom moved by a rotation about the bond lo-hi: walk from hi to
// the highest-numbered neighbour as long as it is numbered above the atom
// the walk came from; the walk ends because every second atom of it is
// numbered higher than the one two steps before. An atom that belongs to a
// pseudo atom numbered after it hands over to that pseudo atom, or to the
// second-layer pseudo atom above it.
int last_affected_atom(const vorlaresidue& r, int lo, int hi) {
    int pre_atom = lo;
    int next_atom = hi;
    for (;;) {
        int current_atom = 0;
        const vorlaatom& next = r.cr_atom_ptr(next_atom);
        for (int slot = 4; slot >= 1; --slot) {
            if (next.ca_connected_atoms[slot - 1] > pre_atom) {
                current_atom = next.ca_connected_atoms[slot - 1];
                break;
            }
        }
        if (current_atom == 0) break;
        pre_atom = next_atom;
        next_atom = current_atom;
    }
    const int e = next_atom;
    const int q = r.cr_atom_ptr(e).ca_pseudo_atom;
    if (q > e) {
        const int second = r.cr_atom_ptr(q).ca_pseudo_atom;
        return second > q ? second : q;
    }
    return e;
}

vorladihedralangle torsion_about(const vorlaresidue& r, int order, int lo, int hi) {
    vorladihedralangle d;
    d.cda_order = order;
    d.cda_atom_numbers[1] = lo;
    d.cda_atom_numbers[2] = hi;

    // Atom 1: the lowest-numbered other neighbour of lo.
    for (int v : r.cr_atom_ptr(lo).ca_connected_atoms) {
        if (v > 0 && v != hi) {
            d.cda_atom_numbers[0] = v;
            break;
        }
    }

    // Atom 4: along the backbone the highest-numbered other neighbour of hi;
    // elsewhere the lowest-numbered heavy neighbour, else a hydrogen.
    const vorlaatom& h = r.cr_atom_ptr(hi);
    if (r.cr_atom_ptr(lo).ca_is_backbone_atom && h.ca_is_backbone_atom) {
        for (int slot = 4; slot >= 1; --slot) {
            int v = h.ca_connected_atoms[slot - 1];
            if (v > 0 && v != lo) {
                d.cda_atom_numbers[3] = v;
                break;
            }
        }
    } else {
        int any = 0;
        for (int v : h.ca_connected_atoms) {
            if (v <= 0 || v == lo) continue;
            if (r.cr_atom_ptr(v).ca_atom_name.at(1) != 'H') {
                d.cda_atom_numbers[3] = v;
                break;
            }
            if (any == 0) any = v;
        }
        if (d.cda_atom_numbers[3] == 0) d.cda_atom_numbers[3] = any;
    }
    return d;
}

}  // namespace

void print_chemical_component_atom_ids(const mmcif& self) {
    say({"*******Atom ids in chemical_component_atom_ptr**************************"});
    for (int i = 1; i <= self.chemical_component_atom_counter; ++i)
        say({i, " = ", self.chemical_component_atom_ptr(i).cca_atom_id});
    say({"************************************************************************"});
}

void create_cr_tmp_arrays(mmcif& self) {
    vorlaresidue& r = self.vorla_residue;
    const int n = self.chemical_component_atom_counter > 0 ? self.chemical_component_atom_counter : 0;
    r.cr_atoms_tmp.allocate(n, 0);
    r.cr_bonds_tmp.allocate(n, 0);
    if (self.debug) print_chemical_component_atom_ids(self);

    for (int i = 1; i <= n; ++i)
        r.cr_atom_ptr(self.chemical_component_atom_ptr(i).cca_vorla_atom_order).ca_cc_atom_order = i;

    int ca_counter = 0;
    for (int m = 1; m <= r.cr_atom_counter; ++m) {
        if (is_pseudo(r.cr_atom_ptr(m))) continue;
        if (++ca_counter > n)
            fail({"Error! The residue holds more atoms than the chemical component has."});
        r.cr_atoms_tmp(ca_counter) = m;
    }

    // Where each residue number stands in cr_atoms_tmp: its first two
    // positions (only the 0 of the unfilled tail can stand twice).
    const int max_value = r.cr_atom_counter;
    std::vector<std::array<int, 2>> positions(static_cast<std::size_t>(max_value > 0 ? max_value : 0) + 1,
                                              std::array<int, 2>{{0, 0}});
    for (int k = 1; k <= n; ++k) {
        const int value = r.cr_atoms_tmp(k);
        if (value < 0 || value > max_value) continue;
        std::array<int, 2>& p = positions[static_cast<std::size_t>(value)];
        if (p[0] == 0)
            p[0] = k;
        else if (p[1] == 0)
            p[1] = k;
    }
    auto positions_of = [&positions, max_value](int value, int (&rows)[2]) {
        rows[0] = rows[1] = 0;
        if (value < 0 || value > max_value) return;
        rows[0] = positions[static_cast<std::size_t>(value)][0];
        rows[1] = positions[static_cast<std::size_t>(value)][1];
    };

    const Matrix<matrix_entry>& bonds = r.cr_adjacency_matrix;
    for (int i = 1; i <= n; ++i) {
        for (const auto& cell : bonds.row(i)) {
            const int j = cell.column;
            if (j > n) break;
            const int bond = cell.value.bond_index;
            if (bond <= 0) continue;
            const int a = self.chemical_component_atom_ptr(i).cca_vorla_atom_order;
            const int b = self.chemical_component_atom_ptr(j).cca_vorla_atom_order;
            // The positions of a and b, as a scan of cr_atoms_tmp that stops
            // at its second match finds them.
            int rows_a[2], rows_b[2];
            positions_of(a, rows_a);
            positions_of(b, rows_b);
            int i_index = 0, j_index = 0;
            first_two_matches(rows_a, rows_b, a == b, i_index, j_index);
            if (i_index == 0 || j_index == 0)
                fail({"Error! The bonded atoms " + std::string(self.chemical_component_atom_ptr(i).cca_atom_id.trimmed()) +
                      " and " + std::string(self.chemical_component_atom_ptr(j).cca_atom_id.trimmed()) +
                      " have no place in the residue."});
            r.cr_bonds_tmp.write(i_index, j_index) = bond;
        }
    }
}

void create_vorla_dihedral_angles(mmcif& self) {
    vorlaresidue& r = self.vorla_residue;
    std::vector<vorladihedralangle> found;
    create_cr_tmp_arrays(self);

    // The rotatable bonds, by their higher-numbered atom, then their lower.
    const int n = self.chemical_component_atom_counter;
    const Matrix<int>& bonds_tmp = r.cr_bonds_tmp;
    for (int i = 1; i <= n; ++i) {
        for (const auto& cell : bonds_tmp.row(i)) {
            const int j = cell.column;
            if (j >= i) break;
            const int b = cell.value;
            if (b <= 0) continue;
            const int hi = r.cr_atoms_tmp(i);
            const int lo = r.cr_atoms_tmp(j);
            const chemicalcomponentbond& bond = self.chemical_component_bond_ptr(b);
            if (bond.ccb_in_aromatic_cycle || bond.ccb_value_order == "DOUB") continue;
            if (filled_slots(r.cr_atom_ptr(lo)) < 2 || filled_slots(r.cr_atom_ptr(hi)) < 2) continue;
            found.push_back(torsion_about(r, static_cast<int>(found.size()) + 1, lo, hi));
        }
    }
    const int count = static_cast<int>(found.size());

    // An amino acid's first torsion is OMEGA (turned towards the atom after
    // N when it runs Oover-Cover-N) and its last is PSI; an entry without
    // any rotatable bond has neither.
    int first_named = 1, last_named = count;
    if (r.cr_is_aa && count > 0) {
        vorladihedralangle& omega = found.front();
        if (omega.cda_atom_numbers[0] == 2 && omega.cda_atom_numbers[1] == 1 && omega.cda_atom_numbers[2] == 3)
            omega.cda_atom_numbers[3] = 4;
        omega.cda_name = "OMEGA";
        omega.cda_last_affected_atom = 0;
        found.back().cda_name = "PSI";
        found.back().cda_last_affected_atom = 0;
        first_named = 2;
        last_named = count - 1;
    }

    int phi_counter = 1, chi_counter = 1;
    for (int k = first_named; k <= last_named; ++k) {
        vorladihedralangle& d = found[static_cast<std::size_t>(k - 1)];
        const int lo = d.cda_atom_numbers[1];
        const int hi = d.cda_atom_numbers[2];
        if (r.cr_atom_ptr(lo).ca_is_backbone_atom && r.cr_atom_ptr(hi).ca_is_backbone_atom) {
            d.cda_name = phi_counter == 1 ? std::string("PHI") : "PHI" + running_number(phi_counter);
            ++phi_counter;
            d.cda_last_affected_atom = 0;
        } else {
            d.cda_name = "CHI" + running_number(chi_counter);
            ++chi_counter;
            d.cda_last_affected_atom = last_affected_atom(r, lo, hi);
        }
    }

    r.cr_dihedral_angle_counter = count;
    r.cr_dihedral_angle_ptr.allocate(count);
    for (int k = 1; k <= count; ++k) r.cr_dihedral_angle_ptr(k) = found[static_cast<std::size_t>(k - 1)];

    if (self.print_info) say({"The rotatable dihedral angles are determined successfully."});
}

}  // namespace varnex
