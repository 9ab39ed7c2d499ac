// 1-based tables with bounds-checked access.
//
// The component tables, the residue atom list and every work list of the
// stages are numbered from 1, with 0 meaning "none". An index outside the
// table is a defect of the program, never of the input: it stops the program
// at once (and the sanitizer build reports it) instead of touching memory
// that belongs to something else.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

namespace varnex {

[[noreturn]] void index_defect(const char* what, long index, long size);

// The rows of a table. A vector of bool packs its bits and has no bool&
// to hand out, so a table of flags keeps them in a deque.
template <class T>
using TableRows = std::conditional_t<std::is_same<T, bool>::value, std::deque<bool>, std::vector<T>>;

template <class T>
class Table {
public:
    Table() = default;

    // Make the table hold n rows, each a copy of fill (a fresh table).
    void allocate(int n, const T& fill = T()) {
        rows_.assign(n > 0 ? static_cast<std::size_t>(n) : 0u, fill);
        allocated_ = true;
    }
    void deallocate() { rows_.clear(); rows_.shrink_to_fit(); allocated_ = false; }
    bool allocated() const { return allocated_; }
    int size() const { return static_cast<int>(rows_.size()); }

    // Grow or shrink, keeping the rows that remain.
    void resize(int n, const T& fill = T()) {
        rows_.resize(n > 0 ? static_cast<std::size_t>(n) : 0u, fill);
        allocated_ = true;
    }
    void push_back(const T& v) { rows_.push_back(v); allocated_ = true; }
    // Insert before 1-based position pos (pos = size()+1 appends).
    void insert(int pos, const T& v) {
        check_insert(pos);
        rows_.insert(rows_.begin() + (pos - 1), v);
    }
    void erase(int pos) {
        check(pos);
        rows_.erase(rows_.begin() + (pos - 1));
    }

    T& operator()(int i) { check(i); return rows_[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(int i) const { check(i); return rows_[static_cast<std::size_t>(i - 1)]; }

    typename TableRows<T>::iterator begin() { return rows_.begin(); }
    typename TableRows<T>::iterator end() { return rows_.end(); }
    typename TableRows<T>::const_iterator begin() const { return rows_.begin(); }
    typename TableRows<T>::const_iterator end() const { return rows_.end(); }

private:
    void check(int i) const {
        if (i < 1 || i > size()) index_defect("table", i, size());
    }
    void check_insert(int i) const {
        if (i < 1 || i > size() + 1) index_defect("table insert", i, size());
    }
    TableRows<T> rows_;
    bool allocated_ = false;
};

// Square 1-based matrix that stores only the cells written to it (through
// write(i, j); reading a cell never stores it): every other cell holds the
// fill value given to allocate. A bond matrix over n atoms then takes room in
// proportion to its bonds, not to n * n.
//
// The stored cells of a row are kept in ascending column order, so a walk
// over row(i) meets them in the order of a scan of columns 1..n; a scan that
// skips fill-valued cells gives the same answer over row(i) as over all
// columns. A row may also list cells that hold the fill value (a cell written
// and later cleared), so such a walk still tests each cell's value.
template <class T>
class Matrix {
public:
    struct Cell {
        int column;
        T value;
    };

    Matrix() = default;
    void allocate(int n, const T& fill = T()) {
        n_ = n > 0 ? n : 0;
        rows_.assign(static_cast<std::size_t>(n_), std::vector<Cell>());
        fill_ = fill;
        allocated_ = true;
    }
    void deallocate() {
        rows_.clear();
        rows_.shrink_to_fit();
        n_ = 0;
        allocated_ = false;
    }
    bool allocated() const { return allocated_; }
    int order() const { return n_; }

    // The value of a cell. Reading never stores a cell, whether or not the
    // matrix is const; writes go through write(i, j).
    const T& operator()(int i, int j) const {
        check(i, j);
        const std::vector<Cell>& r = rows_[static_cast<std::size_t>(i - 1)];
        const auto it = lower_bound(r, j);
        return it != r.end() && it->column == j ? it->value : fill_;
    }
    // The cell for writing: stored (holding the fill value) when it was not
    // yet. The reference stays valid until the next cell is stored in the
    // same row; a reference read through operator() in that row does not
    // survive it either.
    T& write(int i, int j) {
        check(i, j);
        std::vector<Cell>& r = rows_[static_cast<std::size_t>(i - 1)];
        // Room for the four bonds that most atoms have at most, at once.
        if (r.capacity() == 0) r.reserve(4);
        // Cells are mostly written in ascending column order: append then.
        if (r.empty() || r.back().column < j) {
            r.push_back(Cell{j, fill_});
            return r.back().value;
        }
        auto it = lower_bound(r, j);
        if (it == r.end() || it->column != j) it = r.insert(it, Cell{j, fill_});
        return it->value;
    }

    // The stored cells of row i, in ascending column order.
    const std::vector<Cell>& row(int i) const {
        if (i < 1 || i > n_) index_defect("matrix row", i, n_);
        return rows_[static_cast<std::size_t>(i - 1)];
    }
private:
    // The first cell of row r at column j or after it.
    template <class Row>
    static auto lower_bound(Row& r, int j) {
        return std::lower_bound(r.begin(), r.end(), j, [](const Cell& c, int column) { return c.column < column; });
    }
    void check(int i, int j) const {
        if (i < 1 || i > n_) index_defect("matrix row", i, n_);
        if (j < 1 || j > n_) index_defect("matrix column", j, n_);
    }
    std::vector<std::vector<Cell>> rows_;
    T fill_{};
    int n_ = 0;
    bool allocated_ = false;
};

}  // namespace varnex
