// The cell grid's contract: two points closer than the reach on both axes
// are found in neighbouring cells, wherever they lie (on cell borders,
// outside the rectangle, in a grid whose cells had to grow), and a
// point that is not finite is never lost, only placed in some cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "kit/Rng.h"
#include "model/CellGrid.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Every pair closer than `reach` on both axes must be visited by the
// buckets' search around either point.
void expectNearPairsFound(const Points& pts, double reach, size_t maxCells) {
  model::CellGrid::Bounds bounds;
  for (auto [x, y] : pts) bounds.include(x, y);
  model::CellGrid grid(bounds, reach, maxCells);
  EXPECT_LE(grid.numCells(), std::max<size_t>(maxCells, 1));
  model::CellBuckets cells(
      grid, pts.size(), [&](size_t i) { return pts[i].first; }, [&](size_t i) { return pts[i].second; });
  long pairs = 0;
  for (size_t a = 0; a < pts.size(); a++) {
    std::set<size_t> found;
    cells.forEachNear(pts[a].first, pts[a].second, [&](size_t i) { EXPECT_TRUE(found.insert(i).second); });
    EXPECT_TRUE(found.count(a)) << a;
    for (size_t b = 0; b < pts.size(); b++) {
      if (std::fabs(pts[a].first - pts[b].first) < reach && std::fabs(pts[a].second - pts[b].second) < reach) {
        EXPECT_TRUE(found.count(b)) << a << " " << b;
        pairs++;
      }
    }
  }
  EXPECT_GT(pairs, static_cast<long>(pts.size()));  // the cases hold near pairs
}

TEST(CellGridTest, PointsWithinReachAreInNeighbouringCells) {
  kit::MersenneTwister rng(7);
  struct Case {
    const char* what;
    double origin;  // random points on origin + 0..side, both axes
    double side;
    double reach;
    size_t maxCells;
    double snap;  // > 0: points snapped to multiples of this, so many fall on cell borders
  };
  const Case cases[] = {
      {"random", 0, 2000, 200, 1000, 0},
      {"on the borders of cells of the reach", 0, 2000, 200, 1000, 200},
      {"on borders a hair apart", 0, 1000, 50, 1000, 50.0000001},
      {"cells grown for a large rectangle", 0, 1e6, 20000, 64, 0},
      {"far from the origin, where rounding is coarse", 1e9, 30, 0.5, 100000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Points pts;
    for (int i = 0; i < 300; i++) {
      double x = rng.doubleRand() * c.side, y = rng.doubleRand() * c.side;
      if (c.snap > 0) {
        x = std::floor(x / c.snap) * c.snap;
        y = std::floor(y / c.snap) * c.snap;
      }
      pts.push_back({c.origin + x, c.origin + y});
    }
    expectNearPairsFound(pts, c.reach, c.maxCells);
  }
}

TEST(CellGridTest, PointsOutsideTheRectangleOrNotFiniteStayFindable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  model::CellGrid::Bounds rectangle;
  rectangle.include(0, 0);
  rectangle.include(1000, 1000);
  rectangle.include(nan, 5);  // ignored
  rectangle.include(5, inf);  // ignored
  model::CellGrid grid(rectangle, 100, 1000);
  const Points pts = {{-30, 500}, {20, 500}, {1030, 990}, {990, 1010}, {nan, 1}, {inf, -inf}, {500, 500}};
  model::CellBuckets cells(
      grid, pts.size(), [&](size_t i) { return pts[i].first; }, [&](size_t i) { return pts[i].second; });
  auto near = [&](size_t a) {
    std::set<size_t> found;
    cells.forEachNear(pts[a].first, pts[a].second, [&](size_t i) { found.insert(i); });
    return found;
  };
  EXPECT_TRUE(near(0).count(1));  // left of the rectangle, 50 apart
  EXPECT_TRUE(near(2).count(3));  // beyond two corners, 40 apart on each axis
  EXPECT_TRUE(near(4).count(4));  // NaN and infinity land in some cell
  EXPECT_TRUE(near(5).count(5));
  EXPECT_FALSE(near(6).count(0));  // the middle is far from the border
}

}  // namespace
