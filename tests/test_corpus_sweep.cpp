// Every dictionary entry of the test corpus, converted under every overlap
// mode, with and without pseudo atoms. Each run either ends with the success
// line and a ".lib" entry whose atom lines hold finite coordinates, or ends
// with a run-ending message and status 1; nothing reaches standard error
// (the sanitizer build reports there) and nothing crashes. The runs are made
// in-process at restart depth 2, so that none restarts itself: a restart
// replaces the process with the program, which would end the test. (Entries
// such as AIB, whose backbone ends in one of two methyl groups, restart in
// runs of the program: the output manifest has them.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "support.h"

using namespace testing_support;

namespace {

std::vector<std::string> corpus_entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(data("cif")))
        if (e.path().extension() == ".cif") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lines after the residue line: as many torsion lines and atom lines as
// the residue line counts, every atom line 85 columns wide, and every
// coordinate (columns 31-60) a finite number.
void expect_finite_atom_lines(const std::string& lib) {
    const std::vector<std::string> lines = split_lines(lib);
    std::size_t r = 0;
    while (r < lines.size() && lines[r].rfind("RESIDUE   ", 0) != 0) ++r;
    ASSERT_LT(r, lines.size()) << "no residue line";
    ASSERT_GE(lines[r].size(), 25u);
    const int torsions = std::stoi(lines[r].substr(15, 5));
    const int atoms = std::stoi(lines[r].substr(20, 5));
    ASSERT_EQ(lines.size(), r + 1 + static_cast<std::size_t>(torsions + atoms)) << lib;
    for (int a = 0; a < atoms; ++a) {
        const std::string& line = lines[r + 1 + static_cast<std::size_t>(torsions + a)];
        ASSERT_EQ(line.size(), 85u) << line;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string field = line.substr(30 + 10 * k, 10);
            char* end = nullptr;
            const double v = std::strtod(field.c_str(), &end);
            EXPECT_TRUE(end != field.c_str() && std::isfinite(v) && field.find_first_not_of(' ', static_cast<std::size_t>(end - field.c_str())) == std::string::npos) << line;
        }
    }
}

// A run-ending message: every one begins "Error", but for the one line of
// the ring cutting that begins "There is not any bond between".
bool is_run_ending_message(const std::string& line) {
    return line.rfind(" Error", 0) == 0 || line.rfind("Error", 0) == 0 ||
           line.rfind(" There is not any bond between", 0) == 0;
}

}  // namespace

TEST(CorpusSweep, EveryEntryConvertsOrEndsWithItsMessage) {
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"-aa"}, {"-n"}, {"-c"}, {"-nc"}, {"-np"}, {"-aa", "-np"}, {"-n", "-np"}, {"-c", "-np"}, {"-nc", "-np"},
    };
    const std::vector<std::string> entries = corpus_entries();
    ASSERT_GE(entries.size(), 80u);
    int converted = 0;
    ScratchDir dir;
    for (const std::string& entry : entries) {
        const std::string input = dir.copy_data("cif/" + entry, entry);
        const std::string lib = input.substr(0, input.size() - 4) + ".lib";
        for (const std::vector<std::string>& options : option_sets) {
            std::string what = entry;
            for (const std::string& o : options) what += " " + o;
            SCOPED_TRACE(what);
            std::remove(lib.c_str());
            std::vector<std::string> words = options;
            words.insert(words.end(), {"-recursive_counter", "2", input});
            const RunResult r = run_inprocess(words);
            EXPECT_EQ(r.err, "");
            const std::vector<std::string> lines = split_lines(r.out);
            ASSERT_FALSE(lines.empty());
            if (r.status == 0) {
                EXPECT_EQ(lines.back(), " VORLA library file " + lib + " written.");
                ASSERT_TRUE(file_exists(lib));
                expect_finite_atom_lines(read_file(lib));
                ++converted;
            } else {
                EXPECT_EQ(r.status, 1) << r.out;
                EXPECT_TRUE(is_run_ending_message(lines.back())) << r.out;
            }
        }
    }
    // Most of the corpus converts under most modes.
    EXPECT_GT(converted, 500);
}
