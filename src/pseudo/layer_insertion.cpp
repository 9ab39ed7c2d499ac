// Operations on the residue atom list that every pseudo-atom layer shares.

#include <string>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/run_end.h"
#include "pseudo/pseudo.h"

namespace varnex {
namespace layer_insertion {

bool is_hydrogen(const mmcif& self, int i) {
    // Only the element symbol "H" counts, and `i` is used directly as a component atom index.
    return self.chemical_component_atom_ptr(i).cca_type_symbol == "H";
}

bool name_taken(const Table<vorlaatom>& list, int count, const AtomName& name) {
    // Positions are 1-based; a `count` of zero or less matches nothing and gives false.
    for (int i = 1; i <= count; ++i)
        if (list(i).ca_atom_name == name) return true;
    return false;
}

namespace {

// The numbered names go up to "Q9999", the last that fits the five
// characters of an atom name; a longer one would be cut to a name already
// tried, so the search would never end.
constexpr int kLastNumberedName = 9999;

AtomName numbered_name(int n) {
    // This is reached only after Q1 to Q9999 have all been found taken, because callers try the
    // numbers in ascending order.
    if (n > kLastNumberedName)
        fail({"Error! There is no free name for a pseudo atom: the names Q1 to Q9999 are all taken."});
    return AtomName("Q" + std::to_string(n));
}

// counter mod 100 as the fallback name stem, left-adjusted ("7", "42").
std::string number_stem(int counter) {
    int n = counter % 100;
    // In C++ the remainder keeps the sign of `counter`, so a negative counter is lifted into
    // 0..99, e.g. -3 gives -3, then 97.
    if (n < 0) n += 100;
    return std::to_string(n);
}

// Sets every ca_atom_order of the first `count` atoms to its position.
void renumber(Table<vorlaatom>& list, int count) {
    for (int i = 1; i <= count; ++i) list(i).ca_atom_order = i;
}

}  // namespace

AtomName free_numbered_name(const Table<vorlaatom>& list, int count) {
    // Each number costs a full scan of the list, and the loop ends either with a free name or
    // through the failure in numbered_name once the number passes 9999.
    for (int n = 1;; ++n) {
        const AtomName name = numbered_name(n);
        if (!name_taken(list, count, name)) return name;
    }
}

NameSet::NameSet(const Table<vorlaatom>& list, int count) {
    // Duplicate names among the atoms collapse into one key.
    for (int i = 1; i <= count; ++i) add(list(i).ca_atom_name);
}

AtomName NameSet::free_numbered() const {
    // The search resumes where the last call stopped: every number below `lowest_free_` was found
    // taken, and since names are only added, it stays taken. The name returned is not added here,
    // so until the caller adds it, another call returns the same name.
    for (;; ++lowest_free_) {
        const AtomName name = numbered_name(lowest_free_);
        if (!contains(name)) return name;
    }
}

// A negative count is treated as an empty list. Entry 0 of each vector is unused, so identities
// index the vectors directly.
GrowingList::GrowingList(const Table<vorlaatom>& list, int count) : start_count_(count > 0 ? count : 0) {
    atoms_.resize(static_cast<std::size_t>(start_count_) + 1);
    next_.assign(static_cast<std::size_t>(start_count_) + 1, 0);
    link_.assign(static_cast<std::size_t>(start_count_) + 1, 0);
    for (int i = 1; i <= start_count_; ++i) {
        atoms_[static_cast<std::size_t>(i)] = list(i);
        // The start order is the chain 1 → 2 → … → count, ended by 0.
        next_[static_cast<std::size_t>(i)] = i < start_count_ ? i + 1 : 0;
        const int target = list(i).ca_pseudo_atom;
        // Only links to an atom of the start list are held by identity. Any other stored value
        // stays in ca_pseudo_atom and is adjusted in written().
        if (target >= 1 && target <= start_count_) link_[static_cast<std::size_t>(i)] = target;
    }
    first_ = start_count_ >= 1 ? 1 : 0;
}

int GrowingList::insert_behind(int id, const vorlaatom& atom) {
    // An id of 0 means the front of the list, and `following` checks any other id, so a bad id
    // fails before anything is appended.
    const int behind = following(id);  // checks id
    atoms_.push_back(atom);
    next_.push_back(behind);
    link_.push_back(0);
    // The new identity is the new size: start_count plus the number of atoms inserted so far.
    const int inserted = size();
    if (id == 0)
        first_ = inserted;
    else
        next_[static_cast<std::size_t>(id)] = inserted;
    return inserted;
}

int GrowingList::insert_behind(int id, int count, NewAtomStart start) {
    // The atom whose place the next new atom takes, in the list as it stood.
    int stood_there = following(id);
    int behind = id;
    int first = 0;
    for (int k = 0; k < count; ++k) {
        vorlaatom copy;
        if (start == NewAtomStart::copy_of_atom_in_front) {
            // With id 0 there is no atom in front, so the new atoms stay default.
            if (id != 0) copy = atom(id);
        } else if (stood_there != 0) {
            copy = atom(stood_there);
            stood_there = next(stood_there);
        }
        behind = insert_behind(behind, copy);
        if (k == 0) first = behind;
    }
    // `first` stays 0 when `count` is zero or less and nothing is inserted.
    return first;
}

void GrowingList::set_link(int id, int target) {
    const std::size_t at = checked(id);
    if (target != 0) checked(target);
    link_[at] = target;
    // Clearing the stored number too keeps written() from treating an old numeric link as one to
    // keep or shift.
    if (target == 0) atoms_[at].ca_pseudo_atom = 0;
}

Table<vorlaatom> GrowingList::written() const {
    std::vector<int> position(atoms_.size(), 0);
    int count = 0;
    // Positions come from walking the chain once, so the written order is the chain order, not the
    // identity order.
    for (int id = first_; id != 0; id = next_[static_cast<std::size_t>(id)]) position[static_cast<std::size_t>(id)] = ++count;
    const int inserted = size() - start_count_;
    Table<vorlaatom> out;
    out.allocate(count);
    for (int id = first_; id != 0; id = next_[static_cast<std::size_t>(id)]) {
        vorlaatom& a = out(position[static_cast<std::size_t>(id)]);
        a = atoms_[static_cast<std::size_t>(id)];
        const int target = link_[static_cast<std::size_t>(id)];
        if (target != 0)
            a.ca_pseudo_atom = position[static_cast<std::size_t>(target)];
        else if (a.ca_pseudo_atom > start_count_)
            a.ca_pseudo_atom += inserted;
    }
    return out;
}

void LayerList::make_pseudo_atom(int id, const AtomName& name, int target) {
    // The slot's other fields keep what they held.
    vorlaatom& slot = atoms.atom(id);
    slot.ca_atom_name = name;
    slot.ca_in_aromatic_cycle = false;
    slot.ca_atom_type = "PSEUD";
    slot.ca_connected_atoms = {{0, 0, 0, 0}};
    // Clearing the stored link first means a nonzero target lives only in link_ and is turned into
    // a position by written().
    slot.ca_pseudo_atom = 0;
    atoms.set_link(id, target);
    names.add(name);
}

std::array<AtomName, 4> name_candidates(const AtomName& atom_name, int first_pseudo) {
    // The postfix is the atom name without its first character, so "CB" gives "B", and "QB" is the
    // first candidate.
    const std::string postfix(atom_name.sub(2, 5));
    return {{AtomName("Q" + postfix), AtomName("QX" + postfix), AtomName("QY" + postfix),
             AtomName("Q" + number_stem(first_pseudo))}};
}

namespace {

// A two-letter prefix and letter number (counter mod 26) of the alphabet,
// 0 standing for the last letter.
AtomName lettered_name(const char* prefix, int counter, const FixedText<26>& alphabet) {
    // The remainder lies in -25..25, so lifting zero or less by 26 gives 1..26: 26 gives 26 (the
    // last letter), 27 gives 1, and -1 gives 25.
    int letter = counter % 26;
    if (letter <= 0) letter += 26;
    return AtomName(std::string(prefix) + alphabet.at(static_cast<std::size_t>(letter)));
}

}  // namespace

AtomName next_lettered_name(mmcif& self, const char* prefix, const NameSet& taken) {
    AtomName name = lettered_name(prefix, self.second_pseudo, self.alphabet);
    // The fallback name is not added to `taken` here; the caller must add it, or a second call
    // could return it again.
    if (taken.contains(name)) name = taken.free_numbered();
    // The counter is raised even when the numbered fallback is used, so the next lettered atom
    // gets the next letter.
    ++self.second_pseudo;
    return name;
}

void finish_layer(mmcif& self, const LayerList* work, const char* done) {
    if (work != nullptr) {
        vorlaresidue& r = self.vorla_residue;
        r.cr_atom_ptr = work->atoms.written();
        // The counter is taken from the written list, which holds only the atoms reached through
        // the chain.
        r.cr_atom_counter = r.cr_atom_ptr.size();
        // Atoms copied into new slots still carry the order of the atom they copied, so every
        // order is rewritten from the position.
        renumber(r.cr_atom_ptr, r.cr_atom_counter);
        // This must follow the replacement, because it reads the new list and counter and maps
        // names to positions in them.
        recompute_vorla_atom_order(self);
    }
    // The "-info" line is printed even when no working list was made.
    if (self.print_info && done != nullptr) say({done});
}

void recompute_vorla_atom_order(mmcif& self) {
    const vorlaresidue& r = self.vorla_residue;
    NameRows real_atoms;
    real_atoms.build(
        r.cr_atom_counter, [&r](int k) -> const AtomName& { return r.cr_atom_ptr(k).ca_atom_name; },
        [&r](int k) { return !is_pseudo(r.cr_atom_ptr(k)); });
    for (int i = 1; i <= self.chemical_component_atom_counter; ++i) {
        chemicalcomponentatom& atom = self.chemical_component_atom_ptr(i);
        const int k = real_atoms.first(atom.cca_atom_id);
        // A name that matches only pseudo atoms, or no atom at all, gives 0, and that component
        // atom keeps the residue atom it pointed at before.
        if (k != 0) atom.cca_vorla_atom_order = k;
    }
}

}  // namespace layer_insertion
}  // namespace varnex
