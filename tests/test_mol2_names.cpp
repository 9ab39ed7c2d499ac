// Unique atom names for MOL2 molecules.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mol2_support.h"

namespace {

// Runs the renaming on a component atom table with the given names, in a
// fresh conversion object.
std::vector<std::string> renamed(const std::vector<std::string>& names, varnex::mmcif& m) {
    m.chemical_component_atom_ptr.allocate(static_cast<int>(names.size()));
    for (int i = 1; i <= static_cast<int>(names.size()); ++i) {
        varnex::chemicalcomponentatom& a = m.chemical_component_atom_ptr(i);
        a.cca_atom_id = names[static_cast<std::size_t>(i - 1)];
        a.cca_alt_atom_id = a.cca_atom_id.view();
        a.cca_pdbx_component_atom_id = a.cca_atom_id.view();
    }
    varnex::check_duplicate_atoms(m, static_cast<int>(names.size()));
    std::vector<std::string> out;
    for (int i = 1; i <= static_cast<int>(names.size()); ++i)
        out.emplace_back(m.chemical_component_atom_ptr(i).cca_atom_id.trimmed());
    return out;
}

std::vector<std::string> renamed(const std::vector<std::string>& names) {
    auto m = testing_support::fresh_mmcif();
    return renamed(names, *m);
}

TEST(Mol2Names, LaterRepeatsTakeTheNextNumberThatNoAtomCarries) {
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {{"C", "C", "C"}, {"C", "C2", "C3"}},
        {{"C", "C", "C2"}, {"C", "C3", "C2"}},
        {{"C", "C2", "C"}, {"C", "C2", "C3"}},
        {{"C2", "C", "C"}, {"C2", "C", "C3"}},
        {{"C", "C", "C2", "C"}, {"C", "C3", "C2", "C4"}},
        {{"C1", "C1"}, {"C1", "C12"}},
        {{"C1", "c1"}, {"C1", "c1"}},
        {{"H1", "H1", "H12"}, {"H1", "H13", "H12"}},
        {{"N", "CA", "C", "O"}, {"N", "CA", "C", "O"}},
        // A four-character name takes one digit; the tenth joins to C12310.
        {{"C123", "C123", "C123", "C123", "C123", "C123", "C123", "C123", "C123", "C123"},
         {"C123", "C1232", "C1233", "C1234", "C1235", "C1236", "C1237", "C1238", "C1239", "C1231"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.size());
        EXPECT_EQ(renamed(c.in), c.out);
    }
}

// Only renamed rows change, and they change in all three name fields.
TEST(Mol2Names, RenamedFields) {
    auto m = testing_support::fresh_mmcif();
    renamed({"C12", "X", "C12", "C12"}, *m);
    const auto& a = m->chemical_component_atom_ptr;
    EXPECT_EQ(a(3).cca_atom_id.str(), "C122 ");
    EXPECT_EQ(a(3).cca_alt_atom_id.str(), "C122 ");
    EXPECT_EQ(a(3).cca_pdbx_component_atom_id.str(), "C12");
    EXPECT_EQ(a(4).cca_atom_id.str(), "C123 ");
    EXPECT_EQ(a(4).cca_pdbx_component_atom_id.str(), "C12");
    EXPECT_EQ(a(1).cca_alt_atom_id.str(), "C12  ");
}

// When no name of the usual kind is free, the name is shortened to make
// room for a number: names that cut to the same five characters, the
// eleventh atom of a group with a four-character name.
TEST(Mol2Names, NoFreeNameOfTheUsualKind) {
    EXPECT_EQ(renamed({"C1000", "C1000"}), (std::vector<std::string>{"C1000", "C1001"}));
    EXPECT_EQ(renamed({"C1000", "C1000", "C1000"}), (std::vector<std::string>{"C1000", "C1001", "C1002"}));
    EXPECT_EQ(renamed({"ABCDE", "ABCD1", "ABCDE"}), (std::vector<std::string>{"ABCDE", "ABCD1", "ABCD2"}));

    std::vector<std::string> eleven(11, "C123");
    std::vector<std::string> got = renamed(eleven);
    EXPECT_EQ(got[9], "C1231");
    EXPECT_EQ(got[10], "C1210");

    // A large group of one name: every name comes out unique.
    std::vector<std::string> many(1200, "C");
    got = renamed(many);
    std::set<std::string> unique(got.begin(), got.end());
    EXPECT_EQ(unique.size(), many.size());
    EXPECT_EQ(got[998], "C999");
    EXPECT_EQ(got[999], "C1");
    EXPECT_EQ(got[1000], "C1000");
}

// The reader renames when the ATOM section is complete, before the bonds.
TEST(Mol2Names, ReaderRenamesBeforeTheBonds) {
    testing_support::InputRead r = mol2_testing::read_mol2_text(mol2_testing::mol2_text(
        "3 2", {"1 C 0 0 0 C 1 L 0", "2 C 1 0 0 C 1 L 0", "3 C 2 0 0 C 1 L 0"}, {"1 1 3 1", "2 2 3 1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.m->chemical_component_bond_ptr(1).ccb_atom_id_2.trimmed(), "C3");
    EXPECT_EQ(r.m->chemical_component_bond_ptr(2).ccb_atom_id_1.trimmed(), "C2");
}

}  // namespace
