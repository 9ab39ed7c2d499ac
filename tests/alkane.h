// A generated mmCIF entry of a straight alkane, for runs on large inputs.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "support.h"

namespace testing_support {

// A generated chain of carbons C1, C2, ... with hydrogens H1, H2, ... on
// them, laid out in rows of 100 carbons so that every coordinate stays
// small.
struct CarbonChain {
    const char* id;     // the component id
    const char* name;   // the component name
    int carbons;
    const char* order;  // of the bonds between carbons ("SING", "DOUB")
    float x_step;       // from one carbon to the next in a row
    // Carbons alternate up and down a row (0.8 apart), and their hydrogens
    // stand away from the chain; else the row is straight and the
    // hydrogens stand on one side.
    bool zigzag;
    std::function<int(int carbon)> hydrogens_on;
};

inline std::string carbon_chain_cif(const CarbonChain& c) {
    const std::string id = c.id;
    std::string atoms, bonds;
    int ordinal = 0, bond_ordinal = 0, hydrogens = 0;
    auto atom = [&](const std::string& name, const char* element, float x, float y, float z) {
        char xyz[96];
        std::snprintf(xyz, sizeof xyz, "%.3f %.3f %.3f", static_cast<double>(x), static_cast<double>(y),
                      static_cast<double>(z));
        atoms += id + " " + name + " " + name + " " + element + " 0 1 N N N " + xyz + " " + xyz + " " + name + " " +
                 id + " " + std::to_string(++ordinal) + "\n";
    };
    auto bond = [&](const std::string& a, const std::string& b, const char* order) {
        bonds += id + " " + a + " " + b + " " + order + " N N " + std::to_string(++bond_ordinal) + "\n";
    };
    auto x_of = [&c](int i) { return c.x_step * static_cast<float>(i % 100); };
    auto y_of = [&c](int i) {
        return 4.0f * static_cast<float>(i / 100) + (c.zigzag && i % 2 == 0 ? 0.8f : 0.0f);
    };
    for (int i = 1; i <= c.carbons; ++i) atom("C" + std::to_string(i), "C", x_of(i), y_of(i), 0.0f);
    for (int i = 1; i <= c.carbons; ++i) {
        const float y = y_of(i) + (c.zigzag && i % 2 ? -1.0f : 1.0f);
        for (int j = 0; j < c.hydrogens_on(i); ++j) {
            const std::string h = "H" + std::to_string(++hydrogens);
            atom(h, "H", x_of(i) + 0.3f * static_cast<float>(j), y, j % 2 ? 0.9f : -0.9f);
            bond("C" + std::to_string(i), h, "SING");
        }
        if (i > 1) bond("C" + std::to_string(i - 1), "C" + std::to_string(i), c.order);
    }
    return "data_" + id + "\n_chem_comp.id " + id + "\n_chem_comp.name " + c.name + "\nloop_\n" + cif_atom_tags() +
           atoms + "#\nloop_\n" + cif_bond_tags() + bonds + "#\n";
}

// An alkane LNG of `carbons` carbons and their hydrogens (three on each end
// carbon, two on every other).
inline std::string alkane_cif(int carbons) {
    return carbon_chain_cif({"LNG", "ALKANE", carbons, "SING", 1.25f, true,
                             [carbons](int i) { return i == 1 || i == carbons ? 3 : 2; }});
}

}  // namespace testing_support
