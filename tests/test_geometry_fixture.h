// Hand-built residue entries for the coordinate, torsion-angle and atom-type
// stages: component atoms and bonds, the residue order (pseudo atoms
// included), the bond matrix and the sorted bonded-atom lists, as the
// ordering and pseudo-atom stages would leave them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/cifcore.h"
#include "support.h"

namespace geometry_test {

using Point = std::array<float, 3>;

// Euclidean distance between two points.
inline float distance(const Point& a, const Point& b) {
    float s = 0;
    for (int i = 0; i < 3; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

// Records atoms, bonds, pseudo atoms, a residue order and backbone names through chained calls.
// Names are resolved only in build, which throws std::runtime_error on a name it cannot find.
class ResidueBuilder {
public:
    ResidueBuilder& atom(const std::string& name, const std::string& symbol, Point xyz = {0, 0, 0},
                         bool aromatic = false, int charge = 0) {
        // Component indices follow the call order, counted from 1.
        atoms_.push_back({name, symbol, xyz, aromatic, charge});
        return *this;
    }
    // A bond; `aromatic` is the input's flag, which the torsion stage sees
    // as the ring flag. A cut bond stays out of the matrix and the lists.
    ResidueBuilder& bond(const std::string& a, const std::string& b, const std::string& order = "SING",
                         bool aromatic = false, bool cut = false) {
        bonds_.push_back({a, b, order, aromatic, cut});
        return *this;
    }
    // A pseudo atom over the named members (atoms or pseudo atoms).
    ResidueBuilder& pseudo(const std::string& name, const std::vector<std::string>& members) {
        // Calling this again with the same name replaces that pseudo atom's members.
        pseudo_[name] = members;
        return *this;
    }
    // The residue order by name, pseudo atoms included; the component order
    // when not given.
    ResidueBuilder& order(const std::vector<std::string>& names) {
        // Must hold every component atom's name and every pseudo atom that has members, or build
        // throws.
        order_ = names;
        return *this;
    }
    ResidueBuilder& backbone(const std::vector<std::string>& names) {
        // This is a set, so a repeated name changes nothing; only names that appear in the residue
        // order get the flag.
        backbone_.insert(names.begin(), names.end());
        return *this;
    }

    // Fills `m`, which must be fresh, and returns it.
    varnex::mmcif& build(varnex::mmcif& m) const {
        const int n = static_cast<int>(atoms_.size());
        m.chemical_component_atom_counter = n;
        m.chemical_component_atom_ptr.allocate(n);
        for (int i = 1; i <= n; ++i) {
            const Atom& a = atoms_[static_cast<std::size_t>(i - 1)];
            varnex::chemicalcomponentatom& c = m.chemical_component_atom_ptr(i);
            c.cca_atom_id = a.name;
            c.cca_type_symbol = a.symbol;
            c.cca_pdbx_aromatic_flag = a.aromatic;
            c.cca_charge = a.charge;
            c.cca_pdbx_model_Cartn_x_ideal = a.xyz[0];
            c.cca_pdbx_model_Cartn_y_ideal = a.xyz[1];
            c.cca_pdbx_model_Cartn_z_ideal = a.xyz[2];
        }
        const int nb = static_cast<int>(bonds_.size());
        m.chemical_component_bond_counter = nb;
        m.chemical_component_bond_ptr.allocate(nb);
        for (int k = 1; k <= nb; ++k) {
            const Bond& b = bonds_[static_cast<std::size_t>(k - 1)];
            varnex::chemicalcomponentbond& c = m.chemical_component_bond_ptr(k);
            c.ccb_atom_id_1 = b.a;
            c.ccb_atom_id_2 = b.b;
            c.ccb_value_order = b.order;
            c.ccb_pdbx_aromatic_flag = b.aromatic;
            // The input's aromatic flag also fills the in-cycle flag, so a single argument marks a
            // bond as being in a ring.
            c.ccb_in_aromatic_cycle = b.aromatic;
        }

        // With no order given, the residue order is the component order and no pseudo atoms are
        // added.
        std::vector<std::string> names = order_;
        if (names.empty())
            for (const Atom& a : atoms_) names.push_back(a.name);
        varnex::vorlaresidue& r = m.vorla_residue;
        r.cr_atom_counter = static_cast<int>(names.size());
        r.cr_atom_ptr.allocate(r.cr_atom_counter);
        for (int p = 1; p <= r.cr_atom_counter; ++p) {
            varnex::vorlaatom& a = r.cr_atom_ptr(p);
            a.ca_atom_order = p;
            a.ca_atom_name = names[static_cast<std::size_t>(p - 1)];
            // Pseudo atoms get PSEUD and every other atom gets the placeholder blank, which the
            // type stage overwrites.
            a.ca_atom_type = pseudo_.count(names[static_cast<std::size_t>(p - 1)]) ? "PSEUD" : "blank";
            a.ca_is_backbone_atom = backbone_.count(names[static_cast<std::size_t>(p - 1)]) > 0;
        }
        for (const auto& [pname, members] : pseudo_)
            for (const std::string& member : members) r.cr_atom_ptr(position(names, member)).ca_pseudo_atom = position(names, pname);
        for (int i = 1; i <= n; ++i)
            m.chemical_component_atom_ptr(i).cca_vorla_atom_order = position(names, atoms_[static_cast<std::size_t>(i - 1)].name);

        // The matrix is indexed by component atom, so pseudo atoms have no row. Bond indices start
        // at 1, and a value above zero marks a bond.
        r.cr_adjacency_matrix.allocate(n);
        for (int k = 1; k <= nb; ++k) {
            const Bond& b = bonds_[static_cast<std::size_t>(k - 1)];
            if (b.cut) continue;
            const int i = component(b.a), j = component(b.b);
            r.cr_adjacency_matrix.write(i, j).bond_index = k;
            r.cr_adjacency_matrix.write(j, i).bond_index = k;
        }
        // Each atom's list holds the residue positions of its bonded atoms in ascending order.
        // Only the first four are stored, so an atom with five bonds loses its highest position.
        for (int i = 1; i <= n; ++i) {
            std::vector<int> list;
            for (int j = 1; j <= n; ++j)
                if (r.cr_adjacency_matrix(i, j).bond_index > 0)
                    list.push_back(m.chemical_component_atom_ptr(j).cca_vorla_atom_order);
            std::sort(list.begin(), list.end());
            varnex::vorlaatom& a = r.cr_atom_ptr(m.chemical_component_atom_ptr(i).cca_vorla_atom_order);
            for (std::size_t s = 0; s < list.size() && s < 4; ++s) a.ca_connected_atoms[s] = list[s];
        }
        return m;
    }

private:
    struct Atom {
        std::string name, symbol;
        Point xyz;
        bool aromatic;
        int charge;
    };
    struct Bond {
        std::string a, b, order;
        bool aromatic, cut;
    };
    // Returns the name's position in names, counted from 1. A missing name throws, which fails the
    // calling test instead of writing out of range.
    static int position(const std::vector<std::string>& names, const std::string& name) {
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) throw std::runtime_error("no residue atom " + name);
        return static_cast<int>(it - names.begin()) + 1;
    }
    // Returns the first component atom with this name, counted from 1, so repeated names all
    // resolve to the first one.
    int component(const std::string& name) const {
        for (std::size_t i = 0; i < atoms_.size(); ++i)
            if (atoms_[i].name == name) return static_cast<int>(i) + 1;
        throw std::runtime_error("no component atom " + name);
    }

    std::vector<Atom> atoms_;
    std::vector<Bond> bonds_;
    std::map<std::string, std::vector<std::string>> pseudo_;
    std::vector<std::string> order_;
    std::set<std::string> backbone_;
};

// Stages run with their output captured.
using testing_support::capture;

}  // namespace geometry_test
