// The program on real entries: the backbone search's and the ring list's
// "-debug" and "-info" lines, and the runs that they end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::split_lines;
using Lines = std::vector<std::string>;

namespace {

// Runs the program on a copy of a test entry in a scratch folder, where the
// files that it writes go, with the given options after the input name.
RunResult run_on(const std::string& entry, const Lines& options) {
    ScratchDir dir;
    Lines words{dir.copy_data(entry)};
    words.insert(words.end(), options.begin(), options.end());
    return testing_support::run_varnex(words, dir.path());
}

// The lines from the first one equal to `first` on, `count` of them (fewer
// when the output ends before).
Lines block_from(const std::string& out, const std::string& first, std::size_t count) {
    Lines lines = split_lines(out);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first) return Lines(lines.begin() + static_cast<long>(i),
                                            lines.begin() + static_cast<long>(std::min(lines.size(), i + count)));
    return {};
}

}  // namespace

TEST(GraphRun, ProlineDebugAndInfoLines) {
    // Heavy atoms N CA C O CB CG CD OXT. From N the search reaches CA and CD
    // (distance 1), then C and CB from CA, CG from CD, O and OXT from C; CG
    // is still queued when CB is expanded, which closes the one ring. Names
    // are written at 6 columns; integers at 12, five to a line after the
    // 10-column "colors = " text (a sixth would pass column 80).
    auto r = run_on("cif/PRO.cif", {"-fba", "N", "-lba", "C", "-debug", "-info"});
    EXPECT_EQ(r.status, 0) << r.out;
    const Lines expected = {
        " is_connected =  T",
        " start = N     ",
        " end = C     ",
        " matrix_size =            8",
        " start_atom_id = N      start_index =            1",
        " end_atom_id = C      end_index =            3",
        " bfs atoms = N     CA    C     O     CB    CG    CD    OXT   ",
        " colors =            2           2           2           2           2",
        "           2           2           2",
        " distance =            0           1           2           3           2",
        "           2           1           3",
        " ancestor =            0           1           2           3           2",
        "           7           1           3",
        " cycle_counter =            1",
        " this%chemical_component_save_all_cycles=  F",
        " The molecular rings are found successfully.",
        " The backbone is found successfully.",
    };
    EXPECT_EQ(block_from(r.out, expected[0], expected.size()), expected) << r.out;
}

TEST(GraphRun, TryptophanNodeListWrapsAtEightyColumns) {
    // Fifteen heavy atoms: " bfs atoms = " and eleven 6-column names fill
    // 79 columns, so CZ2 starts the second line. Distances and ancestors
    // follow the search from N (CD1 and CD2 from CG, NE1 from CD1, CE2 and
    // CE3 from CD2, CZ2 from CE2, CZ3 from CE3, CH2 from CZ2); the two rings
    // close at NE1-CE2 and CZ3-CH2. A continuation line of integers has no
    // leading text and holds six of them.
    auto r = run_on("cif/TRP.cif", {"-fba", "N", "-lba", "C", "-debug"});
    EXPECT_EQ(r.status, 0) << r.out;
    const Lines expected = {
        " bfs atoms = N     CA    C     O     CB    CG    CD1   CD2   NE1   CE2   CE3   ",
        " CZ2   CZ3   CH2   OXT   ",
        " colors =            2           2           2           2           2",
        "           2           2           2           2           2           2",
        "           2           2           2           2",
        " distance =            0           1           2           3           2",
        "           3           4           4           5           5           5",
        "           6           6           7           3",
        " ancestor =            0           1           2           3           2",
        "           5           6           6           7           8           8",
        "          10          11          12           3",
        " cycle_counter =            2",
    };
    EXPECT_EQ(block_from(r.out, expected[0], expected.size()), expected) << r.out;
}

TEST(GraphRun, RealEntriesReportTheirGraphSizeAndRingCount) {
    // Heavy atoms and rings (heavy bonds - heavy atoms + 1) counted from the
    // entries' tables; the end atom's node index is its place among the
    // heavy atoms.
    struct Case {
        std::string file, start, end;
        int heavy, start_index, end_index, rings;
    };
    const std::vector<Case> cases = {
        {"cif/ALA.cif", "N", "C", 6, 1, 3, 0},      {"cif/PHE.cif", "N", "C", 12, 1, 3, 1},
        {"cif/GLC.cif", "C1", "O6", 12, 1, 12, 1},  {"cif/NAG.cif", "C1", "O7", 15, 1, 15, 1},
        {"cif/ATP.cif", "PG", "N6", 31, 1, 27, 3},  {"cif/HEM.cif", "CHA", "FE", 43, 1, 43, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto r = run_on(c.file, {"-fba", c.start, "-lba", c.end, "-debug", "-info"});
        EXPECT_EQ(r.status, 0) << r.out;
        auto pad6 = [](std::string s) { return s + std::string(6 - s.size(), ' '); };
        auto int12 = [](int v) {
            std::string s = std::to_string(v);
            return std::string(12 - s.size(), ' ') + s;
        };
        const Lines start = {" matrix_size = " + int12(c.heavy),
                             " start_atom_id = " + pad6(c.start) + " start_index = " + int12(c.start_index),
                             " end_atom_id = " + pad6(c.end) + " end_index = " + int12(c.end_index)};
        EXPECT_EQ(block_from(r.out, start[0], start.size()), start);
        const Lines rings = {" cycle_counter = " + int12(c.rings), " this%chemical_component_save_all_cycles=  F",
                             " The molecular rings are found successfully.", " The backbone is found successfully."};
        EXPECT_EQ(block_from(r.out, rings[0], rings.size()), rings);
    }
}

TEST(GraphRun, SaveAllCyclesFlagIsShown) {
    auto r = run_on("cif/PHE.cif", {"-fba", "N", "-lba", "C", "-sc", "-debug"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(block_from(r.out, " cycle_counter =            1", 2),
              (Lines{" cycle_counter =            1", " this%chemical_component_save_all_cycles=  T"}));
}

TEST(GraphRun, RunsEndOnASplitMoleculeOrAnEndAtomOffTheGraph) {
    struct Case {
        const char* what;
        std::string entry;
        Lines options;
        Lines tail;  // the last lines of the output
    };
    const std::vector<Case> cases = {
        // An acetyl group and a sodium ion without a bond: the test comes
        // before the start and end atoms are looked up.
        {"ion without bond",
         "graph_acetyl_and_ion.cif", {"-fba", "C", "-lba", "CH3", "-debug"},
         {" end atom = |CH3   |", " is_connected =  F", " Error! The input mmCIF file is not a connected graph."}},
        {"ion without bond, -info",
         "graph_acetyl_and_ion.cif", {"-fba", "C", "-lba", "CH3", "-info"},
         {" The start and end backbone atoms are determined successfully.",
          " Error! The input mmCIF file is not a connected graph."}},
        // A hydrogen is no node of the heavy-atom graph.
        {"hydrogen as start atom",
         "cif/ALA.cif", {"-fba", "H", "-lba", "C", "-debug"},
         {" is_connected =  T", " start = H     ", " end = C     ", " matrix_size =            6",
          " Error! Couldnt find the start and/or end atom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = run_on(c.entry, c.options);
        EXPECT_EQ(r.status, 1) << r.out;
        Lines lines = split_lines(r.out);
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail) << r.out;
    }
}
