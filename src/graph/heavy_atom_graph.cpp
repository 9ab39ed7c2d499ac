// The heavy-atom graph: its node table and bond matrix, the connectivity
// test, and the breadth-first search that finds the backbone and hands the
// ring-closing bonds to the ring list.

#include <vector>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/run_end.h"
#include "graph/graph.h"

namespace varnex {

namespace {

bool is_heavy(const chemicalcomponentatom& atom) { return atom.cca_type_symbol != "H"; }

// Breadth-first search from vertex 1 over the stored cells of the matrix
// that is_edge calls bonds; true when every vertex 1..n is reached. A graph
// without vertices counts as connected. Each stored cell is looked at once,
// so the test takes time in proportion to vertices plus bonds.
template <class T, class IsEdge>
bool connected_from_first(const Matrix<T>& matrix, int n, IsEdge&& is_edge) {
    if (n <= 0) return true;
    if (n > matrix.order()) index_defect("matrix column", matrix.order() + 1, matrix.order());
    std::vector<char> reached(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> queue;
    queue.reserve(static_cast<std::size_t>(n));
    reached[1] = 1;
    queue.push_back(1);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        for (const auto& cell : matrix.row(queue[head])) {
            const int v = cell.column;
            if (v > n) break;
            if (is_edge(cell.value) && !reached[static_cast<std::size_t>(v)]) {
                reached[static_cast<std::size_t>(v)] = 1;
                queue.push_back(v);
            }
        }
    }
    return static_cast<int>(queue.size()) == n;
}

// The first node (heavy index) with the given name, 0 when none has it.
int first_node_named(const mmcif& self, const BondAtomName& name) {
    for (int h = 1; h <= self.bfs_atoms.size(); ++h)
        if (self.bfs_atoms(h).atom_id == name) return h;
    return 0;
}

}  // namespace

void create_adjacency_matrix(mmcif& self) {
    const int n_atoms = self.chemical_component_atom_counter;
    int n_heavy = 0;
    for (int atom = 1; atom <= n_atoms; ++atom)
        if (is_heavy(self.chemical_component_atom_ptr(atom))) ++n_heavy;

    self.adjacency_matrix.allocate(n_heavy, 0);
    self.bfs_atoms.allocate(n_heavy);
    int heavy = 0;
    for (int atom = 1; atom <= n_atoms; ++atom) {
        const chemicalcomponentatom& a = self.chemical_component_atom_ptr(atom);
        if (is_heavy(a)) self.bfs_atoms(++heavy).atom_id = a.cca_atom_id;
    }

    NameRows nodes;
    nodes.build(n_heavy, [&self](int h) -> const BondAtomName& { return self.bfs_atoms(h).atom_id; });
    for (int bond = 1; bond <= self.chemical_component_bond_counter; ++bond) {
        const chemicalcomponentbond& b = self.chemical_component_bond_ptr(bond);
        // A repeated name lands on the later node.
        const int first = nodes.last(b.ccb_atom_id_1);
        const int second = nodes.last(b.ccb_atom_id_2);
        if (first == 0 || second == 0) continue;  // a hydrogen or an unknown name
        self.adjacency_matrix.write(first, second) = bond;
        self.adjacency_matrix.write(second, first) = bond;
    }
}

bool graph_is_connected(const Matrix<int>& matrix, int n) {
    return connected_from_first(matrix, n, [](int bond) { return bond > 0; });
}

bool graph_is_connected(const Matrix<matrix_entry>& matrix, int n) {
    return connected_from_first(matrix, n, [](const matrix_entry& cell) { return cell.bond_index > 0; });
}

void breadth_first_search(mmcif& self, const BondAtomName& start_name, const BondAtomName& end_name) {
    const int matrix_size = self.bfs_atoms.size();
    const bool is_connected = graph_is_connected(self.adjacency_matrix, matrix_size);
    if (self.debug) say({"is_connected = ", is_connected});
    if (!is_connected) fail({"Error! The input mmCIF file is not a connected graph."});

    if (self.debug) {
        say({"start = ", start_name});
        say({"end = ", end_name});
        say({"matrix_size = ", matrix_size});
    }
    const int start_index = first_node_named(self, start_name);
    const int end_index = first_node_named(self, end_name);
    if (start_index == 0 || end_index == 0) fail({"Error! Couldnt find the start and/or end atom"});
    if (self.debug) {
        say({"start_atom_id = ", start_name, " start_index = ", start_index});
        say({"end_atom_id = ", end_name, " end_index = ", end_index});
    }

    for (graph_node& node : self.bfs_atoms) {
        node.distance = 2147483647;
        node.color = 0;
        node.ancestor = 0;
    }
    graph_node& start = self.bfs_atoms(start_index);
    start.color = 1;
    start.distance = 0;
    start.ancestor = 0;

    // Ring-closing pairs side by side: the node being expanded, then its
    // neighbour that was already waiting in the queue.
    Table<int> pairs;
    pairs.allocate(0);
    int cycle_counter = 0;
    const Matrix<int>& heavy_bonds = self.adjacency_matrix;
    std::vector<int> queue{start_index};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        // In ascending heavy index, as a scan of the whole row meets them.
        for (const auto& cell : heavy_bonds.row(u)) {
            if (cell.value <= 0) continue;
            const int v = cell.column;
            graph_node& next = self.bfs_atoms(v);
            if (next.color == 1) {
                pairs.push_back(u);
                pairs.push_back(v);
                ++cycle_counter;
            }
            if (next.color == 0) {
                next.color = 1;
                next.distance = self.bfs_atoms(u).distance + 1;
                next.ancestor = u;
                queue.push_back(v);
            }
        }
        self.bfs_atoms(u).color = 2;
    }

    if (self.debug) {
        std::vector<Item> names{"bfs atoms = "}, colors{"colors = "}, distances{"distance = "},
            ancestors{"ancestor = "};
        for (const graph_node& node : self.bfs_atoms) {
            names.emplace_back(node.atom_id);
            colors.emplace_back(node.color);
            distances.emplace_back(node.distance);
            ancestors.emplace_back(node.ancestor);
        }
        say(names);
        say(colors);
        say(distances);
        say(ancestors);
    }

    // The connectivity test above makes every node reachable; this stays as
    // a guard.
    if (self.bfs_atoms(end_index).color == 0)
        fail({"Error! Backbone of the molecule is not determined. There are seperate molecules in the input file."});
    const int backbone_size = self.bfs_atoms(end_index).distance + 1;
    self.backbone_atoms.allocate(backbone_size, 0);
    self.backbone_atoms(backbone_size) = end_index;
    for (int i = 1; i <= backbone_size - 1; ++i)
        self.backbone_atoms(backbone_size - i) = self.bfs_atoms(self.backbone_atoms(backbone_size - i + 1)).ancestor;

    find_all_cycles(self, cycle_counter, pairs);

    if (self.print_info) say({"The backbone is found successfully."});
}

void print_bfs_atoms(const mmcif& self) {
    say({"--------graph nodes--------"});
    for (int h = 1; h <= self.bfs_atoms.size(); ++h) {
        const graph_node& node = self.bfs_atoms(h);
        say({h, " ", node.atom_id, node.distance, node.ancestor, node.color});
    }
}

void print_adjacency_matrix(const mmcif& self) {
    say({"--------atoms--------"});
    for (const graph_node& node : self.bfs_atoms) say({node.atom_id});
    say({"--------adjacency matrix--------"});
    const int n = self.adjacency_matrix.order();
    for (int row = 1; row <= n; ++row) {
        std::vector<Item> cells;
        for (int col = 1; col <= n; ++col) cells.emplace_back(self.adjacency_matrix(row, col));
        say(cells);
    }
    say({"-------------------------------"});
}

void print_backbone_atoms(const mmcif& self) {
    say({"----------------Backbone Atoms-------------"});
    for (int heavy : self.backbone_atoms) say({self.bfs_atoms(heavy).atom_id});
}

}  // namespace varnex
