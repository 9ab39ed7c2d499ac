// A generated mmCIF entry of a straight alkane, for runs on large inputs.
#pragma once

#include <cstdio>
#include <string>

#include "support.h"

namespace testing_support {

// An alkane LNG of `carbons` carbons C1, C2, ... and their hydrogens H1, H2,
// ... (three on each end carbon, two on every other), laid out in rows of
// 100 carbons so that every coordinate stays small.
inline std::string alkane_cif(int carbons) {
    std::string atoms, bonds;
    int ordinal = 0, bond_ordinal = 0, hydrogens = 0;
    auto atom = [&](const std::string& name, const char* element, float x, float y, float z) {
        char xyz[96];
        std::snprintf(xyz, sizeof xyz, "%.3f %.3f %.3f", static_cast<double>(x), static_cast<double>(y),
                      static_cast<double>(z));
        atoms += "LNG " + name + " " + name + " " + element + " 0 1 N N N " + xyz + " " + xyz + " " + name + " LNG " +
                 std::to_string(++ordinal) + "\n";
    };
    auto bond = [&](const std::string& a, const std::string& b) {
        bonds += "LNG " + a + " " + b + " SING N N " + std::to_string(++bond_ordinal) + "\n";
    };
    auto x_of = [](int i) { return 1.25f * static_cast<float>(i % 100); };
    auto y_of = [](int i) { return 4.0f * static_cast<float>(i / 100) + (i % 2 ? 0.0f : 0.8f); };
    for (int i = 1; i <= carbons; ++i) atom("C" + std::to_string(i), "C", x_of(i), y_of(i), 0.0f);
    for (int i = 1; i <= carbons; ++i) {
        const float y = y_of(i) + (i % 2 ? -1.0f : 1.0f);
        for (int j = 0; j < (i == 1 || i == carbons ? 3 : 2); ++j) {
            const std::string h = "H" + std::to_string(++hydrogens);
            atom(h, "H", x_of(i) + 0.3f * static_cast<float>(j), y, j % 2 ? 0.9f : -0.9f);
            bond("C" + std::to_string(i), h);
        }
        if (i > 1) bond("C" + std::to_string(i - 1), "C" + std::to_string(i));
    }
    return "data_LNG\n_chem_comp.id LNG\n_chem_comp.name ALKANE\nloop_\n" + cif_atom_tags() + atoms + "#\nloop_\n" +
           cif_bond_tags() + bonds + "#\n";
}

}  // namespace testing_support
