// Pixel placement of the window's grid, for front ends without a grid layout of their own.
#include "app/grid_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <vector>

namespace corvane {

void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.width << "x" << r.height << "}";
}

namespace {

using Kind = Cell::Kind;

// Two rows: a padded entry beside a taller button, then a value spanning both columns.
const std::vector<Cell> kCells = {
    {.kind = Kind::kEntry, .row = 0, .column = 0, .pad_left = 8, .pad_right = 8},
    {.kind = Kind::kButton, .row = 0, .column = 1},
    {.kind = Kind::kValue, .row = 1, .column = 0, .column_span = 2, .pad_top = 4},
};

TEST(GridLayoutTest, ColumnsAndRowsFitTheirLargestCellAndWidgetsFillLessPadding) {
  struct Case {
    int dpi;
    int value_width;
    std::vector<Rect> widgets;
    Size total;
    int min_width = 0;
  };
  const Case cases[] = {
      // Columns 8+50+8 and 70; rows 20 and 4+10; margin 8.
      {96, 10, {{16, 8, 50, 20}, {74, 8, 70, 20}, {8, 32, 136, 10}}, {152, 50}},
      // Twice the DPI doubles padding and margin, not the measured sizes.
      {192, 10, {{32, 16, 50, 20}, {98, 16, 70, 20}, {16, 44, 152, 10}}, {184, 70}},
      // A spanning value wider than both columns widens the first one only.
      {96, 200, {{16, 8, 114, 20}, {138, 8, 70, 20}, {8, 32, 200, 10}}, {216, 50}},
      // A frame asked to be wider gives the difference to the first column alone ...
      {96, 10, {{16, 8, 150, 20}, {174, 8, 70, 20}, {8, 32, 236, 10}}, {252, 50}, 252},
      // ... and one narrower than its cells need changes nothing.
      {96, 10, {{16, 8, 50, 20}, {74, 8, 70, 20}, {8, 32, 136, 10}}, {152, 50}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "dpi " << c.dpi << ", value " << c.value_width << ", at least " << c.min_width);
    const GridPlacement placed =
        place_grid(kCells, {{50, 12}, {70, 20}, {c.value_width, 10}}, 8, c.dpi, c.min_width);
    EXPECT_EQ(placed.widgets, c.widgets);
    EXPECT_EQ(placed.total, c.total);
  }
}

TEST(GridLayoutTest, ScalingRoundsToTheNearestPixel) {
  EXPECT_EQ(scale_to_dpi(8, 96), 8);
  EXPECT_EQ(scale_to_dpi(8, 120), 10);
  EXPECT_EQ(scale_to_dpi(3, 144), 5);  // 4.5 rounds up
  EXPECT_EQ(scale_to_dpi(1, 110), 1);
}

TEST(GridLayoutTest, OneSizePerCellOrItThrows) {
  EXPECT_THROW(place_grid(kCells, {{1, 1}}, 8, 96), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
