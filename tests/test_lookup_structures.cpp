// The look-up structures behind the stages: the name index over a table's
// rows and the bond matrix that stores only the cells written to it. Each
// must answer exactly what a scan over every row or column answers.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "driver/component_lookup.h"
#include "pseudo/pseudo.h"
#include "support.h"

using namespace varnex;

namespace {

// The rows of a table of five-character names that bear a name, by scan.
std::vector<int> scan_rows(const std::vector<FixedText<5>>& table, const FixedText<6>& name) {
    std::vector<int> rows;
    for (std::size_t k = 0; k < table.size(); ++k)
        if (table[k] == name) rows.push_back(static_cast<int>(k) + 1);
    return rows;
}

}  // namespace

TEST(NameRows, AnswersAsAScanOfTheRowsForRepeatedNamesAndEveryWidth) {
    // Repeated names (as the overlap renames and the MOL2 de-duplication
    // leave them), a leading blank, a name never set (NUL characters), and
    // names that differ only in case or in a sixth character.
    std::vector<FixedText<5>> table = {"CA", "N", " CA", "CA", "HB2", FixedText<5>(), "ABCDE", "CA", "N", "ca", ""};
    NameRows rows;
    rows.build(static_cast<int>(table.size()),
               [&table](int k) -> const FixedText<5>& { return table[static_cast<std::size_t>(k - 1)]; });

    const std::vector<FixedText<6>> queries = {"CA", "CA    ", " CA", "N", "HB2", "ABCDE", "ABCDEF", "ca", "",
                                               "X", FixedText<6>(), "CA   Z"};
    for (const FixedText<6>& q : queries) {
        SCOPED_TRACE("name |" + q.str() + "|");
        const std::vector<int> expected = scan_rows(table, q);
        EXPECT_EQ(rows.first(q), expected.empty() ? 0 : expected.front());
        EXPECT_EQ(rows.second(q), expected.size() < 2 ? 0 : expected[1]);
        EXPECT_EQ(rows.last(q), expected.empty() ? 0 : expected.back());
        EXPECT_EQ(rows.contains(q), !expected.empty());
    }
    EXPECT_EQ(rows.first(FixedText<6>("CA")), 1);
    EXPECT_EQ(rows.second(FixedText<6>("CA")), 4);
    EXPECT_EQ(rows.last(FixedText<6>("CA")), 8);
    EXPECT_EQ(rows.first(FixedText<6>(" CA")), 3);  // a leading blank counts
    EXPECT_EQ(rows.first(FixedText<6>("")), 11);    // blank, not the name never set
    EXPECT_EQ(rows.first(FixedText<5>()), 6);       // only a name never set equals one
}

TEST(NameRows, SkipsTheRowsLeftOutAsAScanThatSkipsThemWould) {
    const std::vector<FixedText<5>> table = {"QA", "CA", "QA", "CA", "QA"};
    NameRows rows;
    rows.build(
        5, [&table](int k) -> const FixedText<5>& { return table[static_cast<std::size_t>(k - 1)]; },
        [](int k) { return k != 3 && k != 4; });
    EXPECT_EQ(rows.first(FixedText<5>("QA")), 1);
    EXPECT_EQ(rows.second(FixedText<5>("QA")), 5);
    EXPECT_EQ(rows.last(FixedText<5>("CA")), 2);

    NameRows empty;
    empty.build(0, [&table](int k) -> const FixedText<5>& { return table[static_cast<std::size_t>(k)]; });
    EXPECT_EQ(empty.first(FixedText<5>("QA")), 0);
    EXPECT_EQ(empty.last(FixedText<5>("QA")), 0);
}

TEST(Matrix, RowWalkMeetsTheWrittenCellsInColumnOrderAsAScanDoes) {
    Matrix<int> m;
    m.allocate(6, 0);
    // Written out of column order, one cell twice, one cleared again.
    m.write(2, 5) = 7;
    m.write(2, 1) = 3;
    m.write(2, 4) = 9;
    m.write(2, 1) = 4;
    m.write(2, 6) = 2;
    m.write(2, 6) = 0;
    m.write(5, 2) = 7;

    std::vector<std::pair<int, int>> walked, scanned;
    for (const auto& cell : m.row(2))
        if (cell.value != 0) walked.emplace_back(cell.column, cell.value);
    const Matrix<int>& read = m;
    for (int j = 1; j <= 6; ++j)
        if (read(2, j) != 0) scanned.emplace_back(j, read(2, j));
    EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{1, 4}, {4, 9}, {5, 7}}));
    EXPECT_EQ(walked, scanned);

    // The cleared cell stays listed, holding the fill value; cells never
    // written are not listed, and reading them stores nothing.
    std::vector<int> columns;
    for (const auto& cell : m.row(2)) columns.push_back(cell.column);
    EXPECT_EQ(columns, (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(read(3, 3), 0);
    EXPECT_TRUE(m.row(3).empty());
    EXPECT_EQ(m.order(), 6);
}

TEST(Matrix, CellsNeverWrittenHoldTheFillValue) {
    Matrix<matrix_entry> m;
    m.allocate(3, matrix_entry{});
    m.write(1, 3).bond_index = 5;
    m.write(3, 1).bond_index = 5;
    m.write(1, 3).is_taken = true;
    const Matrix<matrix_entry>& read = m;
    EXPECT_EQ(read(1, 3).bond_index, 5);
    EXPECT_TRUE(read(1, 3).is_taken);
    EXPECT_FALSE(read(3, 1).is_taken);
    EXPECT_EQ(read(2, 2).bond_index, 0);
    EXPECT_FALSE(read(2, 2).is_taken);

    Matrix<int> filled;
    filled.allocate(2, -1);
    EXPECT_EQ(static_cast<const Matrix<int>&>(filled)(1, 2), -1);
    filled.write(1, 2) += 3;  // a cell stored for writing starts at the fill value
    EXPECT_EQ(static_cast<const Matrix<int>&>(filled)(1, 2), 2);

    m.allocate(0);
    EXPECT_EQ(m.order(), 0);
}

TEST(Matrix, ReadingThroughAMatrixThatIsNotConstStoresNoCell) {
    Matrix<int> m;
    m.allocate(4, 0);
    m.write(2, 3) = 6;
    m.write(2, 1) = 5;
    // Every pair read through the matrix itself, as a loop over all pairs
    // would: cells never written, and the written ones.
    int bonds = 0;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            if (m(i, j) != 0) ++bonds;
    EXPECT_EQ(bonds, 2);
    EXPECT_EQ(m(2, 1), 5);
    std::vector<int> columns;
    for (const auto& cell : m.row(2)) columns.push_back(cell.column);
    EXPECT_EQ(columns, (std::vector<int>{1, 3}));
    for (int i : {1, 3, 4}) EXPECT_TRUE(m.row(i).empty()) << "row " << i;
    // No cell to write into comes out of a read.
    EXPECT_FALSE((std::is_assignable<decltype(m(1, 1)), int>::value));
}

TEST(FirstTwoMatches, AnswersAsAPassThatStopsAtItsSecondMatch) {
    // Every table of up to six rows over three keys, for every pair of keys.
    for (int length = 0; length <= 6; ++length) {
        int tables = 1;
        for (int i = 0; i < length; ++i) tables *= 3;
        for (int code = 0; code < tables; ++code) {
            std::vector<int> keys;
            for (int i = 0, c = code; i < length; ++i, c /= 3) keys.push_back(c % 3);
            for (int key_a = 0; key_a < 3; ++key_a) {
                for (int key_b = 0; key_b < 3; ++key_b) {
                    int scan_a = 0, scan_b = 0, matches = 0;
                    for (int k = 1; k <= length && matches < 2; ++k) {
                        if (keys[static_cast<std::size_t>(k - 1)] == key_a) { scan_a = k; ++matches; }
                        if (keys[static_cast<std::size_t>(k - 1)] == key_b) { scan_b = k; ++matches; }
                    }
                    int rows_a[2] = {0, 0}, rows_b[2] = {0, 0};
                    int na = 0, nb = 0;
                    for (int k = 1; k <= length; ++k) {
                        if (keys[static_cast<std::size_t>(k - 1)] == key_a && na < 2) rows_a[na++] = k;
                        if (keys[static_cast<std::size_t>(k - 1)] == key_b && nb < 2) rows_b[nb++] = k;
                    }
                    int row_a = -1, row_b = -1;
                    first_two_matches(rows_a, rows_b, key_a == key_b, row_a, row_b);
                    ASSERT_EQ(row_a, scan_a) << "table " << code << " of length " << length << ", keys " << key_a << key_b;
                    ASSERT_EQ(row_b, scan_b) << "table " << code << " of length " << length << ", keys " << key_a << key_b;
                }
            }
        }
    }
}

namespace {

vorlaatom named(const std::string& name, int link) {
    vorlaatom a;
    a.ca_atom_name = name;
    a.ca_pseudo_atom = link;
    return a;
}

}  // namespace

TEST(GrowingList, WritesWhatInsertingAndRaisingEveryMovedLinkGives) {
    // A -> D, B -> none, C -> 9 (past the end of the list), D -> A.
    Table<vorlaatom> start;
    start.allocate(4);
    start(1) = named("A", 4);
    start(2) = named("B", 0);
    start(3) = named("C", 9);
    start(4) = named("D", 1);
    layer_insertion::GrowingList list(start, 4);

    const int x = list.insert_behind(1, named("X", 0));  // A X B C D
    const int y = list.insert_behind(1, named("Y", 0));  // A Y X B C D: right behind, in front of X
    const int z = list.insert_behind(4, named("Z", 0));  // ... D Z
    list.set_link(x, z);
    list.set_link(2, y);
    EXPECT_EQ(list.link(1), 4);  // links are kept by identity
    EXPECT_EQ(list.link(3), 0);  // a link past the end names no atom
    EXPECT_EQ(list.next(1), y);
    EXPECT_EQ(list.next(4), z);
    EXPECT_EQ(list.next(z), 0);

    const Table<vorlaatom> written = list.written();
    std::vector<std::string> names;
    std::vector<int> links;
    for (const vorlaatom& a : written) {
        names.emplace_back(a.ca_atom_name.trimmed());
        links.push_back(a.ca_pseudo_atom);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "Y", "X", "B", "C", "D", "Z"}));
    // A -> D (now 6), X -> Z (7), B -> Y (2), C's 9 moved on by the three
    // atoms inserted, D -> A (1).
    EXPECT_EQ(links, (std::vector<int>{6, 0, 7, 2, 12, 1, 0}));
}

// The new atoms of the first and ring layers start as what stood at their
// places (default atoms past the end); the second layer's starts as a copy of
// the atom in front of it. Atom 0 stands for the front of the list.
TEST(GrowingList, NewAtomsStartAsTheirLayerSays) {
    Table<vorlaatom> start;
    for (const char* name : {"A", "B", "C"}) start.push_back(named(name, 0));
    layer_insertion::GrowingList list(start, 3);
    using layer_insertion::NewAtomStart;

    const int three = list.insert_behind(2, 3, NewAtomStart::what_stood_there);  // A B C' _ _ C
    const int front = list.insert_behind(0, 1, NewAtomStart::what_stood_there);  // A' A B ...
    const int copy = list.insert_behind(1, 1, NewAtomStart::copy_of_atom_in_front);  // ... A A'' B ...
    EXPECT_EQ(list.next(2), three);
    std::vector<std::string> names;
    for (const vorlaatom& a : list.written()) names.emplace_back(a.ca_atom_name.view());
    const std::string none(5, '\0');  // a default atom's name
    EXPECT_EQ(names, (std::vector<std::string>{"A    ", "A    ", "A    ", "B    ", "C    ", none, none, "C    "}));
    EXPECT_EQ(list.atom(front).ca_atom_name, "A");
    EXPECT_EQ(list.atom(copy).ca_atom_name, "A");
    EXPECT_EQ(list.next(copy), 2);
}

TEST(NameSet, FreeNumberedNameIsTheSmallestNumberNotCarried) {
    Table<vorlaatom> start;
    start.allocate(3);
    start(1) = named("Q1", 0);
    start(2) = named("Q3", 0);
    start(3) = named("Q2", 0);
    layer_insertion::NameSet names(start, 3);
    EXPECT_EQ(names.free_numbered().trimmed(), "Q4");
    EXPECT_EQ(names.free_numbered().trimmed(), "Q4");  // asking adds nothing
    names.add("Q4");
    names.add("Q6");
    EXPECT_EQ(names.free_numbered().trimmed(), "Q5");
    EXPECT_TRUE(names.contains("Q6"));
    EXPECT_FALSE(names.contains("Q7"));
    EXPECT_EQ(layer_insertion::free_numbered_name(start, 3).trimmed(), "Q4");  // the scan agrees
}

// Past "Q9999" a numbered name no longer fits an atom name: when every one
// is taken the run ends instead of trying cut names forever.
TEST(NameSet, NoFreeNumberedNameEndsTheRun) {
    Table<vorlaatom> full;
    full.allocate(9999);
    for (int n = 1; n <= 9999; ++n) full(n) = named("Q" + std::to_string(n), 0);
    layer_insertion::NameSet names(full, 9999);
    const std::string message = " Error! There is no free name for a pseudo atom: the names Q1 to Q9999 are all taken.\n";
    testing_support::Captured set = testing_support::capture([&] { names.free_numbered(); });
    EXPECT_EQ(set.status, 1);
    EXPECT_EQ(set.out, message);
    testing_support::Captured scan = testing_support::capture([&] { layer_insertion::free_numbered_name(full, 9999); });
    EXPECT_EQ(scan.status, 1);
    EXPECT_EQ(scan.out, message);
}
