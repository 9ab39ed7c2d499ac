// The order of the residue atoms: the overlap atoms Cover and Oover first,
// then every backbone atom followed by the side branch that hangs from it
// (walked depth first, lowest component row first), and Nover last.

#include <vector>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/run_end.h"
#include "graph/graph.h"
#include "ordering/ordering.h"

namespace varnex {

namespace {

class Ordering {
public:
    explicit Ordering(mmcif& self)
        : self_(self),
          residue_(self.vorla_residue),
          bonds_(self.vorla_residue.cr_adjacency_matrix),
          n_(self.chemical_component_atom_counter),
          placed_(static_cast<std::size_t>(n_) + 1, false),
          on_backbone_(static_cast<std::size_t>(n_) + 1, false),
          resume_(static_cast<std::size_t>(n_) + 1) {}

    void run();

private:
    void mark_taken(int a, int k) {
        bonds_.write(a, k).is_taken = true;
        bonds_.write(k, a).is_taken = true;
    }
    // The lowest row bonded to a that bears the name; 0 when none.
    int neighbour_named(int a, const char* name) const {
        const Matrix<matrix_entry>& bonds = bonds_;
        for (const auto& cell : bonds.row(a))
            if (cell.value.bond_index != 0 && self_.chemical_component_atom_ptr(cell.column).cca_atom_id == name)
                return cell.column;
        return 0;
    }
    // Puts component atom c at the next residue position. An atom is placed
    // once only, so the list never runs past its n positions.
    bool place(int c, bool backbone, bool overlap);
    void place_start_overlap(int first_backbone_atom);
    void walk_branch(int backbone_atom, int next_backbone_atom);
    // Where the look for the next atom from atom a goes on in this walk.
    std::size_t& resume_at(int a) {
        Resume& r = resume_[static_cast<std::size_t>(a)];
        if (r.walk != walk_) r = Resume{walk_, 0};
        return r.cell;
    }

    mmcif& self_;
    vorlaresidue& residue_;
    Matrix<matrix_entry>& bonds_;
    const int n_;
    std::vector<bool> placed_;
    std::vector<bool> on_backbone_;
    struct Resume {
        int walk = 0;
        std::size_t cell = 0;
    };
    std::vector<Resume> resume_;
    int walk_ = 0;
    int vorla_index_ = 1;
};

bool Ordering::place(int c, bool backbone, bool overlap) {
    if (placed_[static_cast<std::size_t>(c)]) return false;
    chemicalcomponentatom& source = self_.chemical_component_atom_ptr(c);
    vorlaatom& atom = residue_.cr_atom_ptr(vorla_index_);
    atom.ca_atom_order = vorla_index_;
    atom.ca_atom_name = source.cca_atom_id;
    atom.ca_in_aromatic_cycle = overlap ? false : source.cca_in_aromatic_cycle;
    atom.ca_is_backbone_atom = backbone;
    source.cca_vorla_atom_order = vorla_index_;
    placed_[static_cast<std::size_t>(c)] = true;
    ++vorla_index_;
    return true;
}

void Ordering::place_start_overlap(int first_backbone_atom) {
    if (self_.chemical_component_atom_ptr(first_backbone_atom).cca_type_symbol != "N")
        fail({"Error! First atom of the backbone must be N in order to add overlap atoms to the chemical "
              "component."});
    const int c_over = neighbour_named(first_backbone_atom, "Cover");
    if (c_over == 0) fail({"Error! Overlap atom C is not found at the start of the chemical component!"});
    const int o_over = neighbour_named(c_over, "Oover");
    if (o_over == 0) fail({"Error! Overlap atom O is not found at the start of the chemical component!"});
    mark_taken(o_over, c_over);
    mark_taken(c_over, first_backbone_atom);
    place(c_over, false, true);
    place(o_over, false, true);
}

// Depth first from the backbone atom over the bonds not yet taken, never
// onto the next backbone atom. The stack holds the atoms to return to; the
// walk ends when it returns past the backbone atom. Atoms already placed and
// backbone atoms are never stepped onto, so a ring that the ring cuts left
// closed (one through a hydrogen bonded to two atoms) is walked once only.
void Ordering::walk_branch(int backbone_atom, int next_backbone_atom) {
    std::vector<int> stack;
    int arrow = backbone_atom;
    ++walk_;
    const Matrix<matrix_entry>& bonds = bonds_;
    for (;;) {
        // The lowest row that qualifies. A bond that did not qualify, or was
        // taken, never qualifies again in this walk (marks and placed atoms
        // stay), so a return to an atom goes on where its last look ended.
        std::size_t& from = resume_at(arrow);
        const auto& row = bonds.row(arrow);
        int next = 0;
        for (; from < row.size(); ++from) {
            const auto& cell = row[from];
            const int k = cell.column;
            if (cell.value.bond_index != 0 && !cell.value.is_taken && k != next_backbone_atom &&
                !placed_[static_cast<std::size_t>(k)] && !on_backbone_[static_cast<std::size_t>(k)]) {
                next = k;
                break;
            }
        }
        if (next == 0) {
            if (stack.empty()) return;
            arrow = stack.back();
            stack.pop_back();
            continue;
        }
        mark_taken(arrow, next);
        stack.push_back(arrow);
        arrow = next;
        const int position = vorla_index_;
        place(next, false, false);
        if (self_.debug)
            say({"vorla_index = ", position, " of ", self_.chemical_component_atom_ptr(next).cca_atom_id});
    }
}

void Ordering::run() {
    residue_.cr_atom_ptr.allocate(n_);
    residue_.cr_atom_counter = n_;
    const int backbone_size = self_.backbone_atoms.size();
    initialize_cr_atoms(residue_);
    residue_.cr_is_aa = self_.chemical_component_is_aa;
    check_aromatic_cycles(self_);

    const bool start_overlap = overlap_at_start(self_.chemical_component_is_aa, residue_.cr_overlap_option);
    const bool end_overlap = overlap_at_end(self_.chemical_component_is_aa, residue_.cr_overlap_option);

    const NameRows names = component_atom_names(self_);
    std::vector<int> backbone(static_cast<std::size_t>(backbone_size) + 1, 0);
    for (int i = 1; i <= backbone_size; ++i) {
        backbone[static_cast<std::size_t>(i)] = component_atom_of_node(self_, names, self_.backbone_atoms(i));
        on_backbone_[static_cast<std::size_t>(backbone[static_cast<std::size_t>(i)])] = true;
    }

    int n_over = 0;
    for (int i = 1; i <= backbone_size; ++i) {
        const int atom = backbone[static_cast<std::size_t>(i)];
        if (i == 1 && start_overlap) place_start_overlap(atom);
        if (i == backbone_size && end_overlap) {
            n_over = neighbour_named(atom, "Nover");
            if (n_over == 0) fail({"Error! Overlap atom N is not found at the end of the chemical component!"});
            mark_taken(atom, n_over);
        }
        int next_backbone_atom = 0;
        if (i < backbone_size) {
            next_backbone_atom = backbone[static_cast<std::size_t>(i) + 1];
            mark_taken(atom, next_backbone_atom);
        }
        place(atom, true, false);
        walk_branch(atom, next_backbone_atom);
    }
    if (end_overlap && n_over != 0) place(n_over, false, true);

    // An atom that no bond joins to the backbone (a hydrogen row without a
    // bond, hydrogens bonded only to each other) has no position.
    if (vorla_index_ - 1 < n_) fail({"Error! The input mmCIF file is not a connected graph."});

    if (self_.print_info) say({"The atom are ordered successfully."});
}

}  // namespace

void order_vorla_atoms(mmcif& self) { Ordering(self).run(); }

void print_vorla_ordering_indexes(const mmcif& self) {
    say({"*********Vorla Ordering Indexes of Chemical Component Bonds******************"});
    for (int i = 1; i <= self.chemical_component_bond_counter; ++i) {
        say({"*********", i, "***************************"});
        print_chemicalcomponentbond(self.chemical_component_bond_ptr(i));
    }
}

}  // namespace varnex
