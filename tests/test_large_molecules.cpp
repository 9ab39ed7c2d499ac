// Whole runs on generated molecules of about two thousand atoms: a long
// alkane and a chain of cyclohexane rings, each converted in full. The checks
// are properties that every correct entry of such a molecule has, so they
// hold whatever the atom order: the counts, bonded-atom lists that are
// symmetric and complete, pseudo atoms at the centroids of their members,
// torsions about bonds, and one ring-closure block per ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "alkane.h"
#include "support.h"

using testing_support::read_file;
using testing_support::ScratchDir;

namespace {

// A chain of `rings` chair cyclohexane rings RNG: ring k's first carbon is
// bonded to ring k+1's fourth; every carbon carries an axial hydrogen and,
// unless it joins two rings, an equatorial one. Carbons C1, C2, ... come
// first, then hydrogens H1, H2, ...
std::string ring_chain_cif(int rings) {
    struct Atom {
        std::string element;
        float x, y, z;
    };
    std::vector<Atom> atoms;
    std::vector<std::pair<int, int>> bonds;  // 0-based
    const float pi = 3.14159265f, r = 1.45f, h = 0.25f, cc = 1.53f, ch = 1.09f;
    for (int k = 0; k < rings; ++k)
        for (int j = 0; j < 6; ++j)
            atoms.push_back({"C", static_cast<float>(k) * (2 * r + cc) + r * std::cos(static_cast<float>(j) * pi / 3),
                             r * std::sin(static_cast<float>(j) * pi / 3),
                             static_cast<float>(k) * 2 * h + (j % 2 == 0 ? h : -h)});
    for (int k = 0; k < rings; ++k) {
        for (int j = 0; j < 6; ++j) bonds.push_back({6 * k + j, 6 * k + (j + 1) % 6});
        if (k + 1 < rings) bonds.push_back({6 * k, 6 * (k + 1) + 3});
    }
    for (int k = 0; k < rings; ++k) {
        for (int j = 0; j < 6; ++j) {
            const int c = 6 * k + j;
            const Atom a = atoms[static_cast<std::size_t>(c)];
            const float up = j % 2 == 0 ? 1.0f : -1.0f;
            atoms.push_back({"H", a.x, a.y, a.z + up * ch});
            bonds.push_back({c, static_cast<int>(atoms.size()) - 1});
            if ((j == 0 && k + 1 < rings) || (j == 3 && k > 0)) continue;
            const float ex = a.x - static_cast<float>(k) * (2 * r + cc), ey = a.y, ez = -up * 0.33f * r;
            const float len = std::sqrt(ex * ex + ey * ey + ez * ez);
            atoms.push_back({"H", a.x + ch * ex / len, a.y + ch * ey / len, a.z + ch * ez / len});
            bonds.push_back({c, static_cast<int>(atoms.size()) - 1});
        }
    }
    std::vector<std::string> names;
    int carbons = 0, hydrogens = 0;
    for (const Atom& a : atoms) names.push_back(a.element + std::to_string(a.element == "C" ? ++carbons : ++hydrogens));

    std::string text = "data_RNG\n_chem_comp.id RNG\n_chem_comp.name RINGS\nloop_\n" + testing_support::cif_atom_tags();
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        char xyz[96];
        std::snprintf(xyz, sizeof xyz, "%.3f %.3f %.3f", static_cast<double>(atoms[i].x),
                      static_cast<double>(atoms[i].y), static_cast<double>(atoms[i].z));
        text += "RNG " + names[i] + " " + names[i] + " " + atoms[i].element + " 0 1 N N N " + xyz + " " + xyz + " " +
                names[i] + " RNG " + std::to_string(i + 1) + "\n";
    }
    text += "#\nloop_\n" + testing_support::cif_bond_tags();
    int ordinal = 0;
    for (const auto& [a, b] : bonds)
        text += "RNG " + names[static_cast<std::size_t>(a)] + " " + names[static_cast<std::size_t>(b)] + " SING N N " +
                std::to_string(++ordinal) + "\n";
    return text + "#\n";
}

// One atom record of a library entry.
struct LibAtom {
    int number = 0;
    std::string name, type;
    float xyz[3] = {0, 0, 0};
    std::vector<int> bonded;
    int pseudo = 0;
};

struct LibEntry {
    int torsion_count = 0, atom_count = 0;
    std::vector<std::vector<int>> torsions;  // the four atoms of each
    std::vector<LibAtom> atoms;              // atoms[k - 1] is atom k
};

int field(const std::string& line, std::size_t from, std::size_t width) {
    return std::stoi(line.substr(from, width));
}

// Reads the RESIDUE record and the torsion and atom records that follow it.
LibEntry parse_entry(const std::string& lib) {
    LibEntry e;
    const std::vector<std::string> lines = testing_support::split_lines(lib);
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("RESIDUE", 0) != 0) ++i;
    if (i == lines.size()) return e;
    // A10, A4, 1X, I5 torsions, I5 atoms, I5 first, I5 last
    e.torsion_count = field(lines[i], 15, 5);
    e.atom_count = field(lines[i], 20, 5);
    for (int t = 0; t < e.torsion_count && ++i < lines.size(); ++t) {
        // I4, 1X, A6, I4, I5, F10.4, 4 x I5, I5
        std::vector<int> four;
        for (int k = 0; k < 4; ++k) four.push_back(field(lines[i], 30 + 5 * static_cast<std::size_t>(k), 5));
        e.torsions.push_back(four);
    }
    for (int a = 0; a < e.atom_count && ++i < lines.size(); ++a) {
        // I4, 1X, A5 name, A5 type, I5, F10.4, 3 x F10.4, 4 x I5 bonded, I5 pseudo
        const std::string& line = lines[i];
        LibAtom atom;
        atom.number = field(line, 0, 4);
        atom.name = std::string(varnex::trim_right(line.substr(5, 5)));
        atom.type = std::string(varnex::trim_right(line.substr(10, 5)));
        for (int c = 0; c < 3; ++c) atom.xyz[c] = std::stof(line.substr(30 + 10 * static_cast<std::size_t>(c), 10));
        for (int k = 0; k < 4; ++k) {
            const int b = field(line, 60 + 5 * static_cast<std::size_t>(k), 5);
            if (b != 0) atom.bonded.push_back(b);
        }
        atom.pseudo = field(line, 80, 5);
        e.atoms.push_back(atom);
    }
    return e;
}

bool bonded(const LibEntry& e, int a, int b) {
    const std::vector<int>& list = e.atoms[static_cast<std::size_t>(a - 1)].bonded;
    for (int v : list)
        if (v == b) return true;
    return false;
}

// What every entry of a saturated hydrocarbon with pseudo atoms over its CH2
// and CH3 groups holds; the lone hydrogens of CH groups link to none.
void expect_sound_entry(const LibEntry& e, int carbons, int hydrogens, int groups, int lone_hydrogens) {
    ASSERT_EQ(e.atom_count, carbons + hydrogens + groups);
    ASSERT_EQ(static_cast<int>(e.atoms.size()), e.atom_count);
    ASSERT_EQ(static_cast<int>(e.torsions.size()), e.torsion_count);

    std::set<std::string> names;
    std::map<int, std::vector<int>> members;  // pseudo atom -> hydrogens linking to it
    int pseudo_atoms = 0, unlinked = 0;
    for (int k = 1; k <= e.atom_count; ++k) {
        const LibAtom& a = e.atoms[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE("atom " + std::to_string(k) + " " + a.name);
        ASSERT_EQ(a.number, k);
        EXPECT_TRUE(names.insert(a.name).second) << "a name given twice";
        for (std::size_t s = 0; s < a.bonded.size(); ++s) {
            ASSERT_GE(a.bonded[s], 1);
            ASSERT_LE(a.bonded[s], e.atom_count);
            if (s > 0) {
                EXPECT_LT(a.bonded[s - 1], a.bonded[s]);
            }
            EXPECT_TRUE(bonded(e, a.bonded[s], k)) << "bond to " << a.bonded[s] << " listed on one side only";
        }
        if (a.type == "PSEUD") {
            ++pseudo_atoms;
            EXPECT_TRUE(a.bonded.empty());
        } else if (a.name[0] == 'C') {
            EXPECT_EQ(a.bonded.size(), 4u);
            EXPECT_EQ(a.type, "C_ALI");
        } else {
            EXPECT_EQ(a.bonded.size(), 1u);
            EXPECT_EQ(a.type, "H_ALI");
            if (a.pseudo == 0)
                ++unlinked;
            else
                members[a.pseudo].push_back(k);
        }
    }
    EXPECT_EQ(pseudo_atoms, groups);
    EXPECT_EQ(unlinked, lone_hydrogens);
    EXPECT_EQ(static_cast<int>(members.size()), groups);

    // Each pseudo atom stands at the centroid of the hydrogens of one carbon.
    for (const auto& [pseudo, hs] : members) {
        const LibAtom& q = e.atoms[static_cast<std::size_t>(pseudo - 1)];
        SCOPED_TRACE("pseudo atom " + q.name);
        ASSERT_EQ(q.type, "PSEUD");
        EXPECT_GE(hs.size(), 2u);
        const int carbon = e.atoms[static_cast<std::size_t>(hs.front() - 1)].bonded.front();
        for (int c = 0; c < 3; ++c) {
            float sum = 0.0f;
            for (int hydrogen : hs) {
                EXPECT_EQ(e.atoms[static_cast<std::size_t>(hydrogen - 1)].bonded.front(), carbon);
                sum += e.atoms[static_cast<std::size_t>(hydrogen - 1)].xyz[c];
            }
            EXPECT_NEAR(q.xyz[c], sum / static_cast<float>(hs.size()), 2e-4f);
        }
    }

    // Every torsion runs along three bonds.
    for (const std::vector<int>& t : e.torsions) {
        EXPECT_TRUE(bonded(e, t[0], t[1]) && bonded(e, t[1], t[2]) && bonded(e, t[2], t[3]))
            << t[0] << "-" << t[1] << "-" << t[2] << "-" << t[3];
    }
}

}  // namespace

TEST(LargeMolecules, AlkaneOfTwoThousandAtomsConvertsInFull) {
    // C666H1334: a pseudo atom over every carbon's hydrogens, the backbone
    // from C1 to C666 with a torsion about each of its C-C bonds.
    ScratchDir dir;
    dir.write("LNG.cif", testing_support::alkane_cif(666));
    const testing_support::RunResult run = testing_support::run_varnex({"LNG.cif"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const LibEntry e = parse_entry(read_file(dir.path() + "/LNG.lib"));
    expect_sound_entry(e, 666, 1334, 666, 0);
    EXPECT_EQ(e.torsion_count, 665);
    EXPECT_FALSE(testing_support::file_exists(dir.path() + "/LNG.vrl"));  // no ring to close
}

TEST(LargeMolecules, ChainOfCyclohexaneRingsConvertsInFull) {
    // 125 rings, C750H1252: every ring opened once and closed again by the
    // macro; the 248 carbons that join two rings keep one hydrogen, every
    // other carbon gets a pseudo atom.
    ScratchDir dir;
    dir.write("RNG.cif", ring_chain_cif(125));
    const testing_support::RunResult run = testing_support::run_varnex({"RNG.cif"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const LibEntry e = parse_entry(read_file(dir.path() + "/RNG.lib"));
    expect_sound_entry(e, 750, 1252, 502, 248);

    const std::string macro = read_file(dir.path() + "/RNG.vrl");
    EXPECT_EQ(testing_support::count_of(macro, "distance restraints for closing"), 125u);
    EXPECT_EQ(testing_support::count_of(macro, "weight=10.0"), 125u);  // one restrained bond per ring
}
