#include "model/CellGrid.h"

#include <cmath>

namespace model {

void CellGrid::Bounds::include(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (empty) {
    minX = maxX = x;
    minY = maxY = y;
    empty = false;
    return;
  }
  minX = std::fmin(minX, x);
  maxX = std::fmax(maxX, x);
  minY = std::fmin(minY, y);
  maxY = std::fmax(maxY, y);
}

CellGrid::CellGrid(const Bounds& bounds, double reach, size_t maxCells) : bounds_(bounds) {
  // The relative margin outweighs any rounding of the cell numbers; the
  // absolute one keeps a cell wider than `reach` when `reach` is 0.
  cellSize_ = reach * (1 + 1e-6) + 1;
  const double width = bounds.maxX - bounds.minX;
  const double height = bounds.maxY - bounds.minY;
  // Cell numbers, columns and rows fit an int (and CellBuckets' 32 bits).
  const double limit = std::fmin(maxCells > 0 ? static_cast<double>(maxCells) : 1.0, 2147483647.0);
  double columns, rows;
  for (;;) {
    columns = std::floor(width / cellSize_) + 1;
    rows = std::floor(height / cellSize_) + 1;
    if (!(columns * rows > limit)) break;
    cellSize_ *= 2;
  }
  // A rectangle beyond the range of doubles ends in one cell of infinite size.
  if (!(columns * rows <= limit)) columns = rows = 1;
  columns_ = static_cast<int>(columns);
  rows_ = static_cast<int>(rows);
}

int CellGrid::clampedCell(double v, double origin, int count) const {
  const double t = (v - origin) / cellSize_;
  if (!(t >= 0)) return 0;  // below the rectangle, or not a number
  if (t >= count - 1) return count - 1;
  return static_cast<int>(t);
}

void CellBuckets::sort() {
  const size_t cells = grid_.numCells();
  start_.assign(cells + 1, 0);
  for (uint32_t c : cellOfPoint_) start_[c + 1]++;
  for (size_t c = 0; c < cells; c++) start_[c + 1] += start_[c];
  points_.resize(cellOfPoint_.size());
  std::vector<uint32_t> next(start_.begin(), start_.end() - 1);
  for (size_t i = 0; i < cellOfPoint_.size(); i++) points_[next[cellOfPoint_[i]]++] = static_cast<uint32_t>(i);
  std::vector<uint32_t>().swap(cellOfPoint_);
}

}  // namespace model
