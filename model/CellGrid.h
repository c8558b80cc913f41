// CellGrid: square cells laid over a rectangle of the plane, so that the
// points near a point are found among the points of at most nine cells
// instead of among all points.
//
// Contract: two points whose coordinates differ by less than `reach` on each
// axis lie in the same cell or in neighbouring cells (column and row each
// differ by at most one).  The cells are a little wider than `reach` (a
// relative and an absolute margin), so this holds for the computed cell
// numbers too, whatever the rounding of the division.  A point outside the
// rectangle counts in the nearest border cell, which keeps the contract,
// because the mapping from coordinate to column is monotone and clamped.  A
// coordinate that is not finite also lands in a border cell; such a point is
// never within any distance of another, so the caller's exact test rejects
// it wherever it is found.
//
// The grid has at most about `maxCells` cells: a rectangle that would need
// more gets wider cells (still correct, each cell just holds more points).
//
// CellBuckets holds a fixed set of points by cell (a counting sort): the
// points of a cell are consecutive, in ascending point number, and the cells
// of one grid row are consecutive too, so the points near a point are three
// runs of consecutive entries.
#ifndef ZORVIN_MODEL_CELLGRID_H_
#define ZORVIN_MODEL_CELLGRID_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace model {

class CellGrid {
 public:
  // The smallest rectangle that holds every point included whose
  // coordinates are both finite (the others are never near anything).
  struct Bounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    void include(double x, double y);
  };

  CellGrid(const Bounds& bounds, double reach, size_t maxCells);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  size_t numCells() const { return static_cast<size_t>(columns_) * static_cast<size_t>(rows_); }
  int column(double x) const { return clampedCell(x, bounds_.minX, columns_); }
  int row(double y) const { return clampedCell(y, bounds_.minY, rows_); }
  size_t cell(int column, int row) const { return static_cast<size_t>(row) * columns_ + column; }
  size_t cellOf(double x, double y) const { return cell(column(x), row(y)); }

  // Calls f(firstCell, lastCell) for each of the (up to three) rows of cells
  // that can hold a point within reach of (x, y): cells firstCell..lastCell.
  template <class F>
  void forEachNearRow(double x, double y, F&& f) const {
    const int c = column(x), r = row(y);
    const int c0 = c > 0 ? c - 1 : 0, c1 = c + 1 < columns_ ? c + 1 : c;
    for (int rr = r > 0 ? r - 1 : 0; rr <= r + 1 && rr < rows_; rr++) f(cell(c0, rr), cell(c1, rr));
  }

 private:
  int clampedCell(double v, double origin, int count) const;

  Bounds bounds_;
  double cellSize_;
  int columns_ = 1;
  int rows_ = 1;
};

class CellBuckets {
 public:
  // Points 0..n-1 at (xOf(i), yOf(i)).
  template <class XOf, class YOf>
  CellBuckets(const CellGrid& grid, size_t n, XOf&& xOf, YOf&& yOf) : grid_(grid) {
    cellOfPoint_.resize(n);
    for (size_t i = 0; i < n; i++) cellOfPoint_[i] = static_cast<uint32_t>(grid.cellOf(xOf(i), yOf(i)));
    sort();
  }

  // Calls f(i) for every point i in the cells near (x, y): every point
  // within reach is among them.
  template <class F>
  void forEachNear(double x, double y, F&& f) const {
    forEachNearSlot(x, y, [&](size_t slot) { f(static_cast<size_t>(points_[slot])); });
  }
  // The same by slot: the points in cell order are slots 0..n-1, and
  // pointAt(slot) is the point in a slot.  A caller that keeps what it reads
  // of each point by slot reads it in cell order, near points side by side.
  template <class F>
  void forEachNearSlot(double x, double y, F&& f) const {
    grid_.forEachNearRow(x, y, [&](size_t first, size_t last) {
      for (uint32_t k = start_[first]; k < start_[last + 1]; k++) f(static_cast<size_t>(k));
    });
  }
  size_t size() const { return points_.size(); }
  uint32_t pointAt(size_t slot) const { return points_[slot]; }

 private:
  void sort();

  const CellGrid& grid_;
  std::vector<uint32_t> cellOfPoint_;  // dropped once sorted
  std::vector<uint32_t> start_;        // points of cell c: points_[start_[c] .. start_[c + 1])
  std::vector<uint32_t> points_;
};

}  // namespace model

#endif  // ZORVIN_MODEL_CELLGRID_H_
