// Pseudo atoms over groups of equivalent protons, and the self-restart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "driver/cifcore.h"
#include "driver/component_lookup.h"

namespace varnex {

// The whole stage: first-layer pseudo atoms over every heavy atom with two or
// more hydrogens, second-layer atoms over methyl groups on one atom, the three
// pseudo atoms of every flipping aromatic ring, and the residue's first and
// last atom numbers.
void add_pseudo_atoms(mmcif& self);

// The residue's first and last atom numbers (the pipeline head uses the same
// rule under "-np"). `count_after_links` and `last_was_pseudo` describe the
// list after the first layer and give the last atom when no atom carries the
// last backbone atom's name.
void set_first_last_atoms(mmcif& self, int count_after_links, bool last_was_pseudo);

// Stable sort of the first `counter` group records by the first list.
void order_pseudo_atom_indexes(Table<int>& last_h_vorla_atom_ids, Table<int>& pseudo_atom_indexes,
                               Table<int>& last_h_atom_ids_cc, Table<int>& pseudo_atom_indexes_cc,
                               int pseudo_atom_counter);

// "QQ" atoms over two or more methyl groups (component indexes in the first
// `sec_layer_pseudo_counter` entries of c_indexes) on one attachment atom.
// Does not return when the backbone runs through such a group and the run
// restarts itself.
void add_second_layer_pseudo_atoms(mmcif& self, const Table<int>& c_indexes, int sec_layer_pseudo_counter);

// Ortho, meta and "QR" pseudo atoms of every flipping aromatic five- or
// six-membered ring.
void add_aromatic_ring_pseudo_atoms(mmcif& self);

// The self-restart.
//
// The argument vector of the new run, in the order the options are passed
// on: the program path, "-f" and the input name, the settings of this run,
// "-fba" or "-lba" with the attachment atom, followed by the other backbone
// end when this run's command line named it, the remaining settings, "-fr",
// and the new depth. Does not change `self`.
std::vector<std::string> restart_arguments(const mmcif& self, const AtomName& attachment_name,
                                           const AtomName& carbon_name);
// Whether a run at this depth may restart itself (only runs started by the
// user and their first restarts do).
bool restart_allowed(int recursive_counter);
// Warns, prints the command and replaces this process with the program run
// with the arguments above (directly, without a shell): the new run's exit
// status is the process's own. Ends the run with an input-layer failure when
// the program cannot be started.
[[noreturn]] void restart_program(mmcif& self, const AtomName& attachment_name,
                                  const AtomName& carbon_name);

// Helpers shared by the layers (in layer_insertion.cpp).
namespace layer_insertion {

// Calls visit(j) for every component atom j bonded to atom i in the all-atom
// bond matrix, in ascending j; nothing for an i outside the matrix.
template <class Visit>
void for_each_bonded(const mmcif& self, int i, Visit&& visit) {
    const Matrix<matrix_entry>& m = self.vorla_residue.cr_adjacency_matrix;
    if (i < 1 || i > m.order()) return;
    for (const auto& cell : m.row(i))
        if (cell.value.bond_index > 0) visit(cell.column);
}
// Whether a component atom is a hydrogen (element symbol exactly "H").
bool is_hydrogen(const mmcif& self, int i);
// Whether any of the first `count` atoms of the list carries the name.
bool name_taken(const Table<vorlaatom>& list, int count, const AtomName& name);
// "Q" followed by the smallest number from 1 up that no atom carries; ends
// the run when every name up to "Q9999" is taken.
AtomName free_numbered_name(const Table<vorlaatom>& list, int count);

// The names that the atoms of a growing list carry, for a layer that asks
// many times whether a name is taken. A layer only ever adds names: an atom
// it inserts starts without a name (or with one no candidate can have) and
// then gets its own, and no atom loses its name.
class NameSet {
public:
    // The names of the first `count` atoms of the list.
    NameSet(const Table<vorlaatom>& list, int count);
    void add(const AtomName& name) { keys_.insert(name_key(name)); }
    bool contains(const AtomName& name) const { return keys_.count(name_key(name)) != 0; }
    // What free_numbered_name gives for the list whose names these are.
    AtomName free_numbered() const;

private:
    std::unordered_set<std::uint64_t> keys_;
    // No number below it is free; names are only added, so it never falls.
    mutable int lowest_free_ = 1;
};

// The names tried, in this order, for a pseudo atom named after atom
// `atom_name` (a heavy atom of the first layer, a ring atom of the ring
// layer): "Q", "QX" and "QY" followed by the name without its first
// character, then "Q" followed by first_pseudo mod 100, each cut to the five
// characters of an atom name (after "QX" and "QY", a five-character name
// loses its last character).
std::array<AtomName, 4> name_candidates(const AtomName& atom_name, int first_pseudo);
// The name of the run's next lettered pseudo atom ("QQ" atoms of the second
// layer, "QR" atoms of the ring layer, which share the letter counter
// `second_pseudo`, raised here): the prefix and the next letter, or the first
// free numbered name when an atom of the list carries that already.
AtomName next_lettered_name(mmcif& self, const char* prefix, const NameSet& taken);

// What an inserted atom holds before its layer writes the fields of a pseudo
// atom (LayerList::make_pseudo_atom). The fields the layer does not write
// (coordinates, backbone flag, ca_cc_atom_order) keep these values until
// later stages set them, so the choice shows in the written entry.
enum class NewAtomStart {
    // A copy of what stood at its place before the insertion: the atoms that
    // followed the insertion point, in order, and default atoms where the
    // list ended. The first and ring layers, which move the atoms behind the
    // insertion point toward the end and write into the slots so freed.
    what_stood_there,
    // A copy of the atom it is inserted behind: the second layer's "QQ" atom
    // starts as a copy of the methyl pseudo atom in front of it.
    copy_of_atom_in_front,
};

// A residue atom list that grows by insertions behind its atoms: the one
// insertion mechanism of the three pseudo-atom layers. Every atom keeps one
// identity while the list grows: its number in the list at the start
// (1..count), or count + 1, count + 2, ... for the atoms inserted, in order.
// The links between atoms (ca_pseudo_atom) are held by identity as well, so
// an insertion moves and renumbers nothing, and the list gets its positions
// once, when it is written back. This gives what inserting into the list and
// raising every link to a moved atom gives, whether the atom that holds the
// link stands in front of the insertion point or behind it. A link that
// names no atom of the list at the start (0, a number past its end) is kept
// as a number; one past the end moves on with every atom inserted.
// The layers differ in where they insert (the first layer behind a group's
// last hydrogen and behind the pseudo atoms of earlier groups with that
// hydrogen; the second layer right behind a methyl pseudo atom; the ring
// layer three atoms right behind the last of a ring's atoms, in front of the
// atoms of earlier rings), in what a new atom starts as (NewAtomStart), and
// in when the links are made (the first layer after writing back, by residue
// number; the others in the growing list, by identity).
class GrowingList {
public:
    GrowingList(const Table<vorlaatom>& list, int count);
    int size() const { return static_cast<int>(atoms_.size()) - 1; }
    // The number of atoms at the start: identities up to it are those atoms.
    int start_count() const { return start_count_; }
    vorlaatom& atom(int id) { return atoms_[checked(id)]; }
    const vorlaatom& atom(int id) const { return atoms_[checked(id)]; }
    // The atom right behind atom id, 0 at the end of the list.
    int next(int id) const { return next_[checked(id)]; }
    // Inserts an atom, as given, right behind atom id (0: at the front of the
    // list); returns its identity.
    int insert_behind(int id, const vorlaatom& atom);
    // Inserts `count` atoms one behind the other right behind atom id (0: at
    // the front), each starting as `start` says; returns the identity of the
    // first, which next() leads on to the others.
    int insert_behind(int id, int count, NewAtomStart start);
    // The atom that atom id links to, 0 when its link names none.
    int link(int id) const { return link_[checked(id)]; }
    // Links atom id to atom target, or sets its link to 0 for target 0.
    void set_link(int id, int target);
    // The list in its order, each atom's link as a position.
    Table<vorlaatom> written() const;

private:
    std::size_t checked(int id) const {
        if (id < 1 || id > size()) index_defect("growing list", id, size());
        return static_cast<std::size_t>(id);
    }
    // The atom right behind atom id, or the first atom for id 0.
    int following(int id) const { return id == 0 ? first_ : next(id); }
    std::vector<vorlaatom> atoms_;  // by identity; entry 0 unused
    std::vector<int> next_;
    std::vector<int> link_;
    int start_count_;
    int first_ = 0;
};

// The working list of a layer: the growing list and the names its atoms
// carry, both made from the first `count` atoms of the residue atom list.
struct LayerList {
    GrowingList atoms;
    NameSet names;
    LayerList(const Table<vorlaatom>& list, int count) : atoms(list, count), names(list, count) {}
    // Makes the inserted atom id the pseudo atom `name` (name, type
    // "PSEUD", not in an aromatic ring, no bonded atoms), linked to atom
    // `target` (0: to none), and counts its name as taken. Its other fields
    // keep what they held.
    void make_pseudo_atom(int id, const AtomName& name, int target);
};

// Ends a layer. The working list, when the layer made one, becomes the
// residue atom list; every atom is renumbered and every component atom
// points at its residue atom again. A layer that made none leaves the list
// as the layer before finished it: the first layer always makes one, and
// between the layers only the links and the pseudo-atom numbers change,
// which none of this reads. `done` is the layer's "-info" line, or nullptr
// for none.
void finish_layer(mmcif& self, const LayerList* work, const char* done);

// Points every component atom at the first residue atom of the same name
// that is not a pseudo atom; unchanged when there is none.
void recompute_vorla_atom_order(mmcif& self);

}  // namespace layer_insertion

}  // namespace varnex
