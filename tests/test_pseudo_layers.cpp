// The pseudo-atom layers on hand-built conversion states: which pseudo atoms
// are inserted where, under which names, and where every link points after
// the insertions.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/cifcore.h"
#include "driver/run_end.h"
#include "pseudo/pseudo.h"
#include "support.h"

using namespace varnex;

namespace {

// A conversion state as the atom ordering leaves it: component atoms, bonds,
// the residue atom list in a given order, backbone flags and rings.
class State {
public:
    State() : m_(testing_support::fresh_mmcif()) {}
    mmcif& m() { return *m_; }

    // Component atoms in component order: {name, element}.
    State& atoms(const std::vector<std::pair<std::string, std::string>>& list) {
        m().chemical_component_atom_counter = static_cast<int>(list.size());
        m().chemical_component_atom_ptr.allocate(static_cast<int>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i) {
            chemicalcomponentatom& a = m().chemical_component_atom_ptr(static_cast<int>(i) + 1);
            a.cca_atom_id = list[i].first;
            a.cca_type_symbol = list[i].second;
            a.cca_vorla_atom_order = 1;
        }
        m().vorla_residue.cr_adjacency_matrix.allocate(static_cast<int>(list.size()));
        return *this;
    }
    State& bonds(const std::vector<std::pair<std::string, std::string>>& list) {
        for (const auto& [a, b] : list) {
            const int i = component(a), j = component(b);
            m().vorla_residue.cr_adjacency_matrix.write(i, j).bond_index = ++bond_count_;
            m().vorla_residue.cr_adjacency_matrix.write(j, i).bond_index = bond_count_;
        }
        return *this;
    }
    // The residue atom list: real atoms by name; "=NAME<-a,b" makes a pseudo
    // atom NAME that the atoms at residue numbers a and b link to.
    State& order(const std::vector<std::string>& names) {
        vorlaresidue& r = m().vorla_residue;
        r.cr_atom_counter = static_cast<int>(names.size());
        r.cr_atom_ptr.allocate(r.cr_atom_counter);
        for (int k = 1; k <= r.cr_atom_counter; ++k) {
            const std::string& name = names[static_cast<std::size_t>(k - 1)];
            vorlaatom& atom = r.cr_atom_ptr(k);
            atom.ca_atom_order = k;
            if (name[0] == '=') {
                std::size_t arrow = name.find("<-");
                atom.ca_atom_name = name.substr(1, arrow - 1);
                atom.ca_atom_type = "PSEUD";
                std::stringstream members(name.substr(arrow + 2));
                std::string member;
                while (std::getline(members, member, ',')) r.cr_atom_ptr(std::stoi(member)).ca_pseudo_atom = k;
            } else {
                atom.ca_atom_name = name;
                m().chemical_component_atom_ptr(component(name)).cca_vorla_atom_order = k;
            }
        }
        return *this;
    }
    State& backbone(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            m().vorla_residue.cr_atom_ptr(m().chemical_component_atom_ptr(component(n)).cca_vorla_atom_order)
                .ca_is_backbone_atom = true;
        return *this;
    }
    // A ring through the named heavy atoms (closed by the stage's rule: the
    // list repeats its first atom). Heavy-atom nodes are made on first use.
    State& ring(const std::vector<std::string>& names, bool aromatic) {
        if (!m().bfs_atoms.allocated()) {
            for (int i = 1; i <= m().chemical_component_atom_counter; ++i) {
                const chemicalcomponentatom& a = m().chemical_component_atom_ptr(i);
                if (a.cca_type_symbol == "H") continue;
                graph_node node;
                node.atom_id = a.cca_atom_id.view();
                m().bfs_atoms.push_back(node);
            }
        }
        vorla_cycle ring;
        for (std::size_t k = 0; k <= names.size(); ++k) ring.cycle_atoms.push_back(node(names[k % names.size()]));
        ring.aromatic_flag = aromatic;
        m().vorla_cycles.push_back(ring);
        return *this;
    }

    // Renames an atom in the component table, the residue atom list and
    // the heavy-atom nodes.
    State& rename(const std::string& from, const std::string& to) {
        const int i = component(from);
        m().vorla_residue.cr_atom_ptr(m().chemical_component_atom_ptr(i).cca_vorla_atom_order).ca_atom_name = to;
        m().chemical_component_atom_ptr(i).cca_atom_id = to;
        for (graph_node& n : m().bfs_atoms)
            if (n.atom_id == from) n.atom_id = to;
        return *this;
    }

    int component(const std::string& name) {
        for (int i = 1; i <= m().chemical_component_atom_counter; ++i)
            if (m().chemical_component_atom_ptr(i).cca_atom_id == name) return i;
        ADD_FAILURE() << "no atom " << name;
        return 1;
    }
    int node(const std::string& name) {
        for (int i = 1; i <= m().bfs_atoms.size(); ++i)
            if (m().bfs_atoms(i).atom_id == name) return i;
        ADD_FAILURE() << "no heavy atom " << name;
        return 1;
    }

    // The residue atom list as "NAME" for real atoms and "=NAME" for pseudo
    // atoms, each followed by "->TARGET" when it links to a pseudo atom.
    std::vector<std::string> listing() {
        std::vector<std::string> out;
        const vorlaresidue& r = m().vorla_residue;
        for (int k = 1; k <= r.cr_atom_counter; ++k) {
            const vorlaatom& a = r.cr_atom_ptr(k);
            EXPECT_EQ(a.ca_atom_order, k);
            std::string s = (a.ca_atom_type == "PSEUD" ? "=" : "") + std::string(a.ca_atom_name.trimmed());
            if (a.ca_pseudo_atom != 0) {
                EXPECT_TRUE(a.ca_pseudo_atom >= 1 && a.ca_pseudo_atom <= r.cr_atom_counter) << s;
                if (a.ca_pseudo_atom >= 1 && a.ca_pseudo_atom <= r.cr_atom_counter)
                    s += "->" + std::string(r.cr_atom_ptr(a.ca_pseudo_atom).ca_atom_name.trimmed());
            }
            out.push_back(s);
        }
        // Every component atom points at its own residue atom.
        for (int i = 1; i <= m().chemical_component_atom_counter; ++i) {
            const chemicalcomponentatom& c = m().chemical_component_atom_ptr(i);
            EXPECT_EQ(r.cr_atom_ptr(c.cca_vorla_atom_order).ca_atom_name, c.cca_atom_id) << c.cca_atom_id.str();
        }
        return out;
    }

private:
    std::unique_ptr<mmcif> m_;
    int bond_count_ = 0;
};

// Runs f with standard output captured; returns the status it ended the run
// with (-1 when it returned) and the output.
template <class F>
std::pair<int, std::string> captured(F f) {
    const testing_support::Captured c = testing_support::capture(f);
    return {c.ended ? c.status : -1, c.out};
}

using Names = std::vector<std::string>;

// Methylene-type groups on CG, NG, OG and SG: the names differ only in their
// first letter. The groups are collected in component order (SG first) but
// inserted, and named, in residue order. A real atom QYG takes the third
// candidate and a real atom Q4 the fourth, so the last group falls back to
// the first free numbered name.
State four_groups() {
    State s;
    s.atoms({{"SG", "S"}, {"OG", "O"}, {"NG", "N"}, {"CG", "C"}, {"QYG", "C"}, {"Q4", "C"},
             {"HG1", "H"}, {"HG2", "H"}, {"HN1", "H"}, {"HN2", "H"}, {"HO1", "H"}, {"HO2", "H"},
             {"HS1", "H"}, {"HS2", "H"}})
        .bonds({{"CG", "NG"}, {"NG", "OG"}, {"OG", "SG"}, {"SG", "QYG"}, {"QYG", "Q4"},
                {"CG", "HG1"}, {"CG", "HG2"}, {"NG", "HN1"}, {"NG", "HN2"}, {"OG", "HO1"},
                {"OG", "HO2"}, {"SG", "HS1"}, {"SG", "HS2"}})
        .order({"CG", "HG1", "HG2", "NG", "HN1", "HN2", "OG", "HO1", "HO2", "SG", "HS1", "HS2", "QYG", "Q4"});
    s.m().end_atom.atom_id = "SG";
    return s;
}

TEST(PseudoFirstLayer, GroupsInResidueOrderWithNameFallbacks) {
    State s = four_groups();
    add_pseudo_atoms(s.m());
    // CG takes QG; NG QXG; OG would take QYG, which a real atom carries, so
    // it takes Q3 (the counter stood at 3); SG finds QG, QXG, QYG and Q4
    // taken and gets the first free numbered name, Q1.
    EXPECT_EQ(s.listing(), (Names{"CG", "HG1->QG", "HG2->QG", "=QG", "NG", "HN1->QXG", "HN2->QXG", "=QXG", "OG",
                                  "HO1->Q3", "HO2->Q3", "=Q3", "SG", "HS1->Q1", "HS2->Q1", "=Q1", "QYG", "Q4"}));
    const vorlaresidue& r = s.m().vorla_residue;
    EXPECT_EQ(r.cr_pseudo_atom_indexes.size(), 4);
    EXPECT_EQ(r.cr_pseudo_atom_indexes(1), 4);
    EXPECT_EQ(r.cr_pseudo_atom_indexes(4), 16);
    EXPECT_EQ(s.m().first_pseudo, 5);
    EXPECT_EQ(s.m().second_pseudo, 1);
    EXPECT_EQ(r.cr_first_atom, 1);
    EXPECT_EQ(r.cr_last_atom, 13);  // the residue number of the last backbone atom SG
}

TEST(PseudoFirstLayer, FiveCharacterNamesAreCutWhenStored) {
    // C1234 takes Q1234. N1234 finds Q1234 given and takes QX1234, stored
    // as QX123. NX123's first candidate QX123 differs from QX1234 in six
    // characters but is the stored name of N1234's atom, so NX123 takes
    // QXX123, stored as QXX12.
    State s;
    s.atoms({{"C1234", "C"}, {"N1234", "N"}, {"NX123", "N"}, {"H1", "H"}, {"H2", "H"}, {"H3", "H"}, {"H4", "H"},
             {"H5", "H"}, {"H6", "H"}})
        .bonds({{"C1234", "N1234"}, {"N1234", "NX123"}, {"C1234", "H1"}, {"C1234", "H2"}, {"N1234", "H3"},
                {"N1234", "H4"}, {"NX123", "H5"}, {"NX123", "H6"}})
        .order({"C1234", "H1", "H2", "N1234", "H3", "H4", "NX123", "H5", "H6"});
    s.m().end_atom.atom_id = "NX123";
    add_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(), (Names{"C1234", "H1->Q1234", "H2->Q1234", "=Q1234", "N1234", "H3->QX123", "H4->QX123",
                                  "=QX123", "NX123", "H5->QXX12", "H6->QXX12", "=QXX12"}));
    EXPECT_EQ(s.m().first_pseudo, 4);
}

TEST(PseudoFirstLayer, LastAtomWhenNoAtomCarriesTheEndName) {
    // The atom count after the first layer, less one when its last slot is
    // a pseudo atom.
    State tail = four_groups();
    tail.m().end_atom.atom_id = "XX";
    add_pseudo_atoms(tail.m());
    EXPECT_EQ(tail.m().vorla_residue.cr_last_atom, 18);

    State s;
    s.atoms({{"N", "N"}, {"H1", "H"}, {"H2", "H"}}).bonds({{"N", "H1"}, {"N", "H2"}}).order({"N", "H1", "H2"});
    s.m().end_atom.atom_id = "XX";
    add_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(), (Names{"N", "H1->Q", "H2->Q", "=Q"}));
    EXPECT_EQ(s.m().vorla_residue.cr_last_atom, 3);
}

TEST(PseudoFirstLayer, AminoAcidFirstAndLastAtom) {
    State s;
    s.atoms({{"N", "N"}, {"CA", "C"}, {"HA2", "H"}, {"HA3", "H"}})
        .bonds({{"N", "CA"}, {"CA", "HA2"}, {"CA", "HA3"}})
        .order({"N", "CA", "HA2", "HA3"});
    s.m().vorla_residue.cr_is_aa = true;
    add_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(), (Names{"N", "CA", "HA2->QA", "HA3->QA", "=QA"}));
    EXPECT_EQ(s.m().vorla_residue.cr_first_atom, 3);
    EXPECT_EQ(s.m().vorla_residue.cr_last_atom, 4);
}

// An isopropyl group on CB next to an amine NX whose first hydrogen stands
// in front of the methyl groups and whose last hydrogen (and so its pseudo
// atom) stands behind them.
State isopropyl_and_amine() {
    State s;
    s.atoms({{"CB", "C"}, {"CG1", "C"}, {"CG2", "C"}, {"NX", "N"}, {"HX1", "H"}, {"HG11", "H"}, {"HG12", "H"},
             {"HG13", "H"}, {"HG21", "H"}, {"HG22", "H"}, {"HG23", "H"}, {"HB", "H"}, {"HX2", "H"}})
        .bonds({{"CB", "CG1"}, {"CB", "CG2"}, {"CB", "NX"}, {"CB", "HB"}, {"NX", "HX1"}, {"NX", "HX2"},
                {"CG1", "HG11"}, {"CG1", "HG12"}, {"CG1", "HG13"}, {"CG2", "HG21"}, {"CG2", "HG22"},
                {"CG2", "HG23"}})
        .order({"NX", "HX1", "CB", "CG1", "HG11", "HG12", "HG13", "CG2", "HG21", "HG22", "HG23", "HB", "HX2"});
    s.m().end_atom.atom_id = "CB";
    return s;
}

TEST(PseudoSecondLayer, LinksFollowTheAtomsTheyPointAt) {
    State s = isopropyl_and_amine();
    s.m().debug = true;
    s.m().print_info = true;
    auto [status, out] = captured([&] { add_pseudo_atoms(s.m()); });
    EXPECT_EQ(status, -1);
    // QQA goes right after QG2; HX1 stands in front of it but its pseudo
    // atom QX behind it, so its link moves with QX.
    EXPECT_EQ(s.listing(), (Names{"NX", "HX1->QX", "CB", "CG1", "HG11->QG1", "HG12->QG1", "HG13->QG1", "=QG1->QQA",
                                  "CG2", "HG21->QG2", "HG22->QG2", "HG23->QG2", "=QG2->QQA", "=QQA", "HB",
                                  "HX2->QX", "=QX"}));
    EXPECT_EQ(s.m().second_pseudo, 2);
    // Without rings both dumps show the same list; the "-info" lines follow
    // the layers' order.
    const std::vector<std::string> lines = testing_support::split_lines(out);
    ASSERT_EQ(lines.size(), 2u * 18u + 3u);
    EXPECT_EQ(lines[0], " The second layer pseudo atoms are added successfully.");
    EXPECT_EQ(lines[1], " before add aromatic ring pseudo atoms");
    EXPECT_EQ(lines[2], "           1 = NX    ->            0");
    EXPECT_EQ(lines[3], "           2 = HX1   ->           17");
    EXPECT_EQ(lines[19], " The aromatic ring pseudo atoms are added successfully.");
    EXPECT_EQ(lines[20], " after add aromatic ring pseudo atoms");
    for (int k = 0; k < 17; ++k) EXPECT_EQ(lines[2 + k], lines[21 + k]);
    EXPECT_EQ(lines[38], " The pseudo atoms are added successfully.");
}

TEST(PseudoSecondLayer, LinksBehindTheNewAtomToAtomsInFrontStay) {
    // HG23, CG2's last hydrogen by component index, stands in front of
    // HG21 and HG22, so QG2 lands between them; QQA goes right behind QG2,
    // and HG21 and HG22 behind it still point at QG2.
    State s;
    s.atoms({{"CB", "C"}, {"CG1", "C"}, {"CG2", "C"}, {"HG11", "H"}, {"HG12", "H"}, {"HG13", "H"}, {"HG21", "H"},
             {"HG22", "H"}, {"HG23", "H"}})
        .bonds({{"CB", "CG1"}, {"CB", "CG2"}, {"CG1", "HG11"}, {"CG1", "HG12"}, {"CG1", "HG13"}, {"CG2", "HG21"},
                {"CG2", "HG22"}, {"CG2", "HG23"}})
        .order({"CB", "CG1", "HG11", "HG12", "HG13", "CG2", "HG23", "HG21", "HG22"});
    s.m().end_atom.atom_id = "CB";
    add_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(), (Names{"CB", "CG1", "HG11->QG1", "HG12->QG1", "HG13->QG1", "=QG1->QQA", "CG2",
                                  "HG23->QG2", "=QG2->QQA", "=QQA", "HG21->QG2", "HG22->QG2"}));
}

TEST(PseudoSecondLayer, GroupsTakeLettersInListOrderAndWrapAfterZ) {
    // Two isopropyl groups; the one opened first (CG1 has the lowest
    // component index of the methyl carbons) stands behind the other.
    State s;
    s.atoms({{"CB", "C"}, {"CG1", "C"}, {"CG2", "C"}, {"CD", "C"}, {"CE1", "C"}, {"CE2", "C"},
             {"H11", "H"}, {"H12", "H"}, {"H13", "H"}, {"H21", "H"}, {"H22", "H"}, {"H23", "H"},
             {"H31", "H"}, {"H32", "H"}, {"H33", "H"}, {"H41", "H"}, {"H42", "H"}, {"H43", "H"}})
        .bonds({{"CB", "CG1"}, {"CB", "CG2"}, {"CB", "CD"}, {"CD", "CE1"}, {"CD", "CE2"},
                {"CG1", "H11"}, {"CG1", "H12"}, {"CG1", "H13"}, {"CG2", "H21"}, {"CG2", "H22"}, {"CG2", "H23"},
                {"CE1", "H31"}, {"CE1", "H32"}, {"CE1", "H33"}, {"CE2", "H41"}, {"CE2", "H42"}, {"CE2", "H43"}})
        .order({"CB", "CD", "CE1", "H31", "H32", "H33", "CE2", "H41", "H42", "H43", "CG1", "H11", "H12", "H13",
                "CG2", "H21", "H22", "H23"});
    s.m().end_atom.atom_id = "CB";
    s.m().second_pseudo = 26;
    add_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(),
              (Names{"CB", "CD", "CE1", "H31->QE1", "H32->QE1", "H33->QE1", "=QE1->QQA", "CE2", "H41->QE2",
                     "H42->QE2", "H43->QE2", "=QE2->QQA", "=QQA", "CG1", "H11->QG1", "H12->QG1", "H13->QG1",
                     "=QG1->QQZ", "CG2", "H21->QG2", "H22->QG2", "H23->QG2", "=QG2->QQZ", "=QQZ"}));
    EXPECT_EQ(s.m().second_pseudo, 28);
}

TEST(PseudoSecondLayer, MoreThanFourMethylGroupsShareOneAtom) {
    // Five methyl groups on W (residue order: W, then each carbon followed
    // by its hydrogens): one QQ atom over all five.
    std::vector<std::pair<std::string, std::string>> atoms{{"W", "W"}}, bonds;
    Names order{"W"}, expected{"W"};
    for (int c = 1; c <= 5; ++c) {
        const std::string carbon = "C" + std::to_string(c);
        atoms.push_back({carbon, "C"});
        bonds.push_back({"W", carbon});
        order.push_back(carbon);
        expected.push_back(carbon);
        for (int h = 1; h <= 3; ++h) {
            const std::string hydrogen = "H" + std::to_string(c) + std::to_string(h);
            atoms.push_back({hydrogen, "H"});
            bonds.push_back({carbon, hydrogen});
            order.push_back(hydrogen);
            expected.push_back(hydrogen + "->Q" + std::to_string(c));
        }
        expected.push_back("=Q" + std::to_string(c) + "->QQA");
    }
    expected.push_back("=QQA");
    State s;
    s.atoms(atoms).bonds(bonds).order(order);
    s.m().end_atom.atom_id = "W";
    add_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(), expected);
}

TEST(PseudoSecondLayer, MethylWithoutHeavyNeighbourStaysAlone) {
    State s;
    s.atoms({{"C", "C"}, {"H1", "H"}, {"H2", "H"}, {"H3", "H"}})
        .bonds({{"C", "H1"}, {"C", "H2"}, {"C", "H3"}})
        .order({"C", "H1", "H2", "H3"});
    s.m().end_atom.atom_id = "C";
    auto [status, out] = captured([&] { add_pseudo_atoms(s.m()); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out, " Error! Cc and Nc indexes are not found in add_Second_layer_atom function.\n");
    EXPECT_EQ(s.listing(), (Names{"C", "H1->Q", "H2->Q", "H3->Q", "=Q"}));
}

TEST(PseudoSecondLayer, RealAtomCarryingTheLetterName) {
    // The input has its own atom QQA: the new atom takes the first free
    // numbered name instead, and QQA keeps its residue atom.
    State s;
    s.atoms({{"CB", "C"}, {"CG1", "C"}, {"CG2", "C"}, {"QQA", "O"}, {"HG11", "H"}, {"HG12", "H"}, {"HG13", "H"},
             {"HG21", "H"}, {"HG22", "H"}, {"HG23", "H"}})
        .bonds({{"CB", "CG1"}, {"CB", "CG2"}, {"CB", "QQA"}, {"CG1", "HG11"}, {"CG1", "HG12"}, {"CG1", "HG13"},
                {"CG2", "HG21"}, {"CG2", "HG22"}, {"CG2", "HG23"}})
        .order({"CB", "CG1", "HG11", "HG12", "HG13", "CG2", "HG21", "HG22", "HG23", "QQA"});
    s.m().end_atom.atom_id = "CB";
    add_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(), (Names{"CB", "CG1", "HG11->QG1", "HG12->QG1", "HG13->QG1", "=QG1->Q1", "CG2",
                                  "HG21->QG2", "HG22->QG2", "HG23->QG2", "=QG2->Q1", "=Q1", "QQA"}));
}

TEST(PseudoLists, RenumberingByNameSkipsPseudoAtoms) {
    State s;
    s.atoms({{"Q1", "C"}, {"C2", "C"}}).order({"=Q1<-", "C2", "Q1"});
    s.m().chemical_component_atom_ptr(1).cca_vorla_atom_order = 99;
    layer_insertion::recompute_vorla_atom_order(s.m());
    EXPECT_EQ(s.m().chemical_component_atom_ptr(1).cca_vorla_atom_order, 3);
    EXPECT_EQ(s.m().chemical_component_atom_ptr(2).cca_vorla_atom_order, 2);
}

// A ring of 5 or 6 carbons C1.. whose bond between the last and the first
// atom is cut; every ring atom carries a hydrogen H<k>, or at the listed
// positions a substituent O<k> instead. Residue order: each ring atom
// followed by its hydrogen or substituent.
State substituted_ring(int size, const std::vector<int>& substituted, bool aromatic) {
    State s;
    std::vector<std::pair<std::string, std::string>> atoms, bonds;
    Names order, ring;
    for (int k = 1; k <= size; ++k) {
        const std::string c = "C" + std::to_string(k);
        bool sub = false;
        for (int p : substituted) sub = sub || p == k;
        const std::string x = (sub ? "O" : "H") + std::to_string(k);
        atoms.push_back({c, "C"});
        atoms.push_back({x, sub ? "O" : "H"});
        bonds.push_back({c, x});
        if (k < size) bonds.push_back({c, "C" + std::to_string(k + 1)});
        order.push_back(c);
        order.push_back(x);
        ring.push_back(c);
    }
    s.atoms(atoms).bonds(bonds).order(order).ring(ring, aromatic);
    return s;
}

struct RingCase {
    const char* what;
    int size;
    std::vector<int> substituted;
    bool aromatic;
    Names expected;
};

TEST(PseudoRingLayer, WhichRingsFlip) {
    const RingCase cases[] = {
        {"phenyl: ortho C2/C6, meta C3/C5", 6, {1}, true,
         {"C1", "O1", "C2", "H2->Q2", "C3", "H3->Q3", "C4", "H4", "C5", "H5->Q3", "C6", "H6->Q2", "=Q2->QRA",
          "=Q3->QRA", "=QRA"}},
        {"para substituents", 6, {1, 4}, true,
         {"C1", "O1", "C2", "H2->Q2", "C3", "H3->Q3", "C4", "O4", "C5", "H5->Q3", "C6", "H6->Q2", "=Q2->QRA",
          "=Q3->QRA", "=QRA"}},
        {"reference atom at position 3 of a five-ring", 5, {3}, true,
         {"C1", "H1->Q5", "C2", "H2->Q4", "C3", "O3", "C4", "H4->Q4", "C5", "H5->Q5", "=Q4->QRA", "=Q5->QRA",
          "=QRA"}},
        {"meta substituents: a meta atom has no hydrogen", 6, {1, 3}, true,
         {"C1", "O1", "C2", "H2", "C3", "O3", "C4", "H4", "C5", "H5", "C6", "H6"}},
        {"neighbouring substituents", 6, {2, 3}, true,
         {"C1", "H1", "C2", "O2", "C3", "O3", "C4", "H4", "C5", "H5", "C6", "H6"}},
        {"substituents at positions 1 and 6", 6, {1, 6}, true,
         {"C1", "O1", "C2", "H2", "C3", "H3", "C4", "H4", "C5", "H5", "C6", "O6"}},
        {"three substituents", 6, {1, 3, 5}, true,
         {"C1", "O1", "C2", "H2", "C3", "O3", "C4", "H4", "C5", "O5", "C6", "H6"}},
        {"no substituent", 6, {}, true,
         {"C1", "H1", "C2", "H2", "C3", "H3", "C4", "H4", "C5", "H5", "C6", "H6"}},
        {"not aromatic", 6, {1}, false,
         {"C1", "O1", "C2", "H2", "C3", "H3", "C4", "H4", "C5", "H5", "C6", "H6"}},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.what);
        State s = substituted_ring(c.size, c.substituted, c.aromatic);
        auto [status, out] = captured([&] { add_aromatic_ring_pseudo_atoms(s.m()); });
        EXPECT_EQ(status, -1);
        EXPECT_EQ(s.listing(), c.expected);
        const bool flipped = c.expected.size() > static_cast<std::size_t>(2 * c.size);
        EXPECT_EQ(s.m().first_pseudo, flipped ? 3 : 1);
        EXPECT_EQ(s.m().second_pseudo, flipped ? 2 : 1);
    }
}

TEST(PseudoRingLayer, LinksOnBothSidesOfTheInsertedRingAtomsFollowTheirTargets) {
    // Twenty atoms; the ring's atoms and hydrogens end at residue 15 (HD2),
    // so the three ring pseudo atoms go in at 16 to 18. Links on both sides
    // of that point follow the atoms they point at: HN1 and HN2 (16, 17,
    // behind it) link to QN (18), and HA2 and HA3 (2, 3, in front of it)
    // link to QA (20), which stands behind it too.
    State s;
    s.atoms({{"CA", "C"}, {"HA2", "H"}, {"HA3", "H"}, {"O", "O"}, {"CG", "C"}, {"CD1", "C"}, {"HD1", "H"},
             {"CE1", "C"}, {"HE1", "H"}, {"CZ", "C"}, {"HZ", "H"}, {"CE2", "C"}, {"HE2", "H"}, {"CD2", "C"},
             {"HD2", "H"}, {"HN1", "H"}, {"HN2", "H"}, {"N", "N"}})
        .bonds({{"CA", "HA2"}, {"CA", "HA3"}, {"CA", "CG"}, {"CA", "N"}, {"N", "O"}, {"N", "HN1"}, {"N", "HN2"},
                {"CG", "CD1"}, {"CD1", "CE1"}, {"CE1", "CZ"}, {"CZ", "CE2"}, {"CE2", "CD2"}, {"CD1", "HD1"},
                {"CE1", "HE1"}, {"CZ", "HZ"}, {"CE2", "HE2"}, {"CD2", "HD2"}})
        .order({"CA", "HA2", "HA3", "O", "CG", "CD1", "HD1", "CE1", "HE1", "CZ", "HZ", "CE2", "HE2", "CD2", "HD2",
                "HN1", "HN2", "=QN<-16,17", "N", "=QA<-2,3"})
        .ring({"CG", "CD1", "CE1", "CZ", "CE2", "CD2"}, true);
    s.m().debug = true;
    s.m().print_info = true;
    s.m().second_pseudo = 2;
    auto [status, out] = captured([&] { add_aromatic_ring_pseudo_atoms(s.m()); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(s.listing(), (Names{"CA", "HA2->QA", "HA3->QA", "O", "CG", "CD1", "HD1->QD1", "CE1", "HE1->QE1",
                                  "CZ", "HZ", "CE2", "HE2->QE1", "CD2", "HD2->QD1", "=QD1->QRB", "=QE1->QRB",
                                  "=QRB", "HN1->QN", "HN2->QN", "=QN", "N", "=QA"}));
    EXPECT_EQ(s.m().vorla_residue.cr_atom_ptr(2).ca_pseudo_atom, 23);
    EXPECT_EQ(s.m().vorla_residue.cr_atom_ptr(19).ca_pseudo_atom, 21);
    EXPECT_EQ(out,
              " next,pre           2           3           6           5CD1  CE1  CD2  CE2  \n"
              " next_H(1) is set HD1  \n"
              " next_H(2) is set HE1  \n"
              " pre_H(2) is set HE2  \n"
              " The aromatic ring pseudo atoms are added successfully.\n");
}

TEST(PseudoRingLayer, SecondRingInsertedInFrontOfTheFirst) {
    // Two phenyl rings joined at C1-D1 (ring bonds C6-C1 and D6-D1 cut).
    // Ring A comes first in the ring table but its atoms stand behind ring
    // B's: A's three atoms go behind H6 (22), then B's behind HD6 (12),
    // which moves A's atoms, and the links to them, three places on. B's
    // ring atoms D2 and D3 would give Q2 and Q3, which A's atoms already
    // carry, so B takes QX2 and QX3. The letters follow the counter: QRB,
    // then QRC.
    std::vector<std::pair<std::string, std::string>> atoms, bonds{{"C1", "D1"}};
    for (const char* ring : {"C", "D"}) {
        const std::string x = ring, h = std::string("H") + (x == "C" ? "" : "D");
        for (int k = 1; k <= 6; ++k) {
            atoms.push_back({x + std::to_string(k), "C"});
            if (k > 1) atoms.push_back({h + std::to_string(k), "H"});
            if (k > 1) bonds.push_back({x + std::to_string(k), h + std::to_string(k)});
            if (k < 6) bonds.push_back({x + std::to_string(k), x + std::to_string(k + 1)});
        }
    }
    State s;
    s.atoms(atoms)
        .bonds(bonds)
        .order({"C1", "D1", "D2", "HD2", "D3", "HD3", "D4", "HD4", "D5", "HD5", "D6", "HD6", "C2", "H2", "C3", "H3",
                "C4", "H4", "C5", "H5", "C6", "H6"})
        .ring({"C1", "C2", "C3", "C4", "C5", "C6"}, true)
        .ring({"D1", "D2", "D3", "D4", "D5", "D6"}, true);
    s.m().first_pseudo = 5;
    s.m().second_pseudo = 2;
    auto [status, out] = captured([&] { add_aromatic_ring_pseudo_atoms(s.m()); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(s.listing(),
              (Names{"C1", "D1", "D2", "HD2->QX2", "D3", "HD3->QX3", "D4", "HD4", "D5", "HD5->QX3", "D6", "HD6->QX2",
                     "=QX2->QRC", "=QX3->QRC", "=QRC", "C2", "H2->Q2", "C3", "H3->Q3", "C4", "H4", "C5", "H5->Q3",
                     "C6", "H6->Q2", "=Q2->QRB", "=Q3->QRB", "=QRB"}));
    EXPECT_EQ(s.m().vorla_residue.cr_atom_ptr(17).ca_pseudo_atom, 26);
    EXPECT_EQ(s.m().vorla_residue.cr_atom_ptr(26).ca_pseudo_atom, 28);
    EXPECT_EQ(s.m().first_pseudo, 9);
    EXPECT_EQ(s.m().second_pseudo, 4);
}

TEST(PseudoRingLayer, NamesNeverRepeatAnAtomOfTheList) {
    // The ortho and meta ring atoms C2 and X2 give both pair atoms the
    // first candidate Q2: the meta atom, named second, takes QX2.
    State s = substituted_ring(6, {1}, true);
    s.rename("C3", "X2");
    add_aromatic_ring_pseudo_atoms(s.m());
    EXPECT_EQ(s.listing(), (Names{"C1", "O1", "C2", "H2->Q2", "X2", "H3->QX2", "C4", "H4", "C5", "H5->QX2", "C6",
                                  "H6->Q2", "=Q2->QRA", "=QX2->QRA", "=QRA"}));
}

TEST(PseudoRingLayer, AtomWithFiveBondsEndsTheRun) {
    State s;
    s.atoms({{"C1", "C"}, {"O1", "O"}, {"C2", "C"}, {"H2", "H"}, {"C3", "C"}, {"H3", "H"}, {"C4", "C"},
             {"H4", "H"}, {"C5", "C"}, {"H5", "H"}, {"C6", "C"}, {"H6", "H"}, {"X1", "O"}, {"X2", "O"}})
        .bonds({{"C1", "O1"}, {"C1", "C2"}, {"C2", "C3"}, {"C3", "C4"}, {"C4", "C5"}, {"C5", "C6"}, {"C2", "H2"},
                {"C3", "H3"}, {"C4", "H4"}, {"C5", "H5"}, {"C6", "H6"}, {"C3", "X1"}, {"C3", "X2"}})
        .order({"C1", "O1", "C2", "H2", "C3", "H3", "X1", "X2", "C4", "H4", "C5", "H5", "C6", "H6"})
        .ring({"C1", "C2", "C3", "C4", "C5", "C6"}, true);
    auto [status, out] = captured([&] { add_aromatic_ring_pseudo_atoms(s.m()); });
    EXPECT_EQ(status, kExitReported);
    EXPECT_EQ(out,
              " Error! Atoms with more than 4 bonds (probably complexes) are not supported yet.\n"
              " Please remove the bonds from the input file manually.\n");
}

TEST(PseudoRestart, ArgumentsOfTheNewRun) {
    struct Case {
        const char* what;
        void (*setup)(mmcif&);
        const char* attachment;
        const char* carbon;
        Names expected;
    };
    const Case cases[] = {
        {"backbone ends at the methyl carbon", [](mmcif&) {}, "CG", "CD1",
         {"/bin/varnex", "-f", "LEU.cif", "-lba", "CG", "-recursive_counter", "1"}},
        {"backbone starts at the methyl carbon", [](mmcif& m) { m.start_atom.atom_id = "CD1"; }, "CG", "CD1",
         {"/bin/varnex", "-f", "LEU.cif", "-fba", "CG", "-recursive_counter", "1"}},
        {"second restart passes its end too", [](mmcif& m) { m.recursive_counter = 1; }, "CG", "CD1",
         {"/bin/varnex", "-f", "LEU.cif", "-lba", "CG", "-recursive_counter", "2"}},
        {"the other end as the command line named it, not as chosen",
         [](mmcif& m) {
             m.named_start_atom = "P";
             m.named_end_atom = "C37";
             m.start_atom.atom_id = "O2";
         },
         "C36", "C37", {"/bin/varnex", "-f", "LEU.cif", "-lba", "C36", "-fba", "P", "-recursive_counter", "1"}},
        {"a second restart keeps the end the first one set",
         [](mmcif& m) {
             m.recursive_counter = 1;
             m.named_start_atom = "C2";
             m.start_atom.atom_id = "C2";
         },
         "C3", "C6", {"/bin/varnex", "-f", "LEU.cif", "-lba", "C3", "-fba", "C2", "-recursive_counter", "2"}},
        {"the start replaced, the named end passed on, names longer than six characters whole",
         [](mmcif& m) {
             m.named_start_atom = "CD1";
             m.named_end_atom = "OXTXXXXX";
             m.start_atom.atom_id = "CD1";
         },
         "CG", "CD1", {"/bin/varnex", "-f", "LEU.cif", "-fba", "CG", "-lba", "OXTXXXXX", "-recursive_counter", "1"}},
        {"settings in their fixed order",
         [](mmcif& m) {
             m.chemical_component_is_aa = true;
             m.output_file = "out.lib";
             m.chemical_component_save_all_cycles = true;
             m.debug = true;
             m.print_info = true;
             m.vorla_residue.cr_use_ideal_xyz_coords = false;
             m.filenameresidue = true;
         },
         "CG", "CD1",
         {"/bin/varnex", "-f", "LEU.cif", "-aa", "-lba", "CG", "-sc", "-nic", "-debug", "-info", "-o", "out.lib",
          "-fr", "-recursive_counter", "1"}},
        {"start only", [](mmcif& m) { m.vorla_residue.cr_overlap_option = 1; }, "CG", "CD1",
         {"/bin/varnex", "-f", "LEU.cif", "-n", "-lba", "CG", "-recursive_counter", "1"}},
        {"end only", [](mmcif& m) { m.vorla_residue.cr_overlap_option = 2; }, "CG", "CD1",
         {"/bin/varnex", "-f", "LEU.cif", "-c", "-lba", "CG", "-recursive_counter", "1"}},
        {"dummy overlap atoms", [](mmcif& m) { m.vorla_residue.cr_overlap_option = 4; }, "CG", "CD1",
         {"/bin/varnex", "-f", "LEU.cif", "-lba", "CG", "-nc", "-recursive_counter", "1"}},
        {"output named after the residue, with dummy overlap atoms",
         [](mmcif& m) {
             m.vorla_residue.cr_overlap_option = 4;
             m.filenameresidue = true;
         },
         "CG", "CD1", {"/bin/varnex", "-f", "LEU.cif", "-lba", "CG", "-nc", "-fr", "-recursive_counter", "1"}},
        {"names with a blank and an apostrophe stay one word each",
         [](mmcif& m) { m.filename = "my dir/x'.cif"; m.output_file = "a b.lib"; }, "C4'", "C5'",
         {"/bin/varnex", "-f", "my dir/x'.cif", "-lba", "C4'", "-o", "a b.lib", "-recursive_counter", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = testing_support::fresh_mmcif();
        m->exec_path = "/bin/varnex";
        m->filename = "LEU.cif";
        m->start_atom.atom_id = "N";
        c.setup(*m);
        EXPECT_EQ(restart_arguments(*m, c.attachment, c.carbon), c.expected);
    }
    EXPECT_FALSE(restart_allowed(-1));
    EXPECT_TRUE(restart_allowed(0));
    EXPECT_TRUE(restart_allowed(1));
    EXPECT_FALSE(restart_allowed(2));
    EXPECT_FALSE(restart_allowed(3));
}

}  // namespace
