/*
 * Turns a list of grid cells and their wanted sizes into pixel rectangles. measure_tracks sizes
 * the columns and rows, place_grid widens the first column if the frame is too narrow, and starts
 * turns the sizes into running edges from which each rectangle is cut. Wanted sizes and min_width
 * are used as given; only padding and margin go through scale_to_dpi.
 */
#include "app/grid_layout.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <stdexcept>

namespace corvane {

int scale_to_dpi(int pixels, int dpi) {
  // The product is taken in long long so that it cannot overflow int. Adding or subtracting half
  // of 96 rounds halves away from zero: 5 at 144 dpi is 7.5 and gives 8, and -5 gives -8.
  const long long scaled = static_cast<long long>(pixels) * dpi;
  return static_cast<int>((scaled >= 0 ? scaled + 48 : scaled - 48) / 96);
}

namespace {

// The columns' widths and the rows' heights, padding included, at the cells' scale.
struct Tracks {
  std::vector<int> widths;
  std::vector<int> heights;
};

Tracks measure_tracks(const std::vector<Cell>& cells, const std::vector<Size>& wanted, int dpi) {
  int rows = 0;
  int columns = 0;
  for (const Cell& cell : cells) {
    rows = std::max(rows, cell.row + 1);
    columns = std::max(columns, cell.column + cell.column_span);
  }
  const auto scaled = [dpi](int pixels) { return scale_to_dpi(pixels, dpi); };
  const auto outer_width = [&](std::size_t i) {
    // Each pad is rounded separately, as place_grid does when it subtracts them. Pads of 1 and 1
    // at 144 dpi take 2 + 2 pixels, whereas scaling their sum would give 3 and leave the widget
    // short.
    return wanted[i].width + scaled(cells[i].pad_left) + scaled(cells[i].pad_right);
  };

  Tracks tracks{std::vector<int>(static_cast<std::size_t>(columns), 0),
                std::vector<int>(static_cast<std::size_t>(rows), 0)};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    int& height = tracks.heights[static_cast<std::size_t>(cell.row)];
    height = std::max(height, wanted[i].height + scaled(cell.pad_top) + scaled(cell.pad_bottom));
    if (cell.column_span == 1) {
      int& width = tracks.widths[static_cast<std::size_t>(cell.column)];
      width = std::max(width, outer_width(i));
    }
  }
  // Spanning cells only after all single columns are known, so they add no more than needed.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    if (cell.column_span == 1) continue;
    const auto first = tracks.widths.begin() + cell.column;
    // Spanned columns of 40 and 60 under a cell needing 130 make the first 70. Later spanning
    // cells see that wider column.
    const int spanned = std::accumulate(first, first + cell.column_span, 0);
    *first += std::max(0, outer_width(i) - spanned);
  }
  return tracks;
}

// Where each track starts after a margin of `edge`, and last where the final one ends.
std::vector<int> starts(const std::vector<int>& sizes, int edge) {
  // Sizes {30, 50} with edge 10 give {10, 40, 90}. Without sizes the edge alone remains, so back()
  // is valid for an empty grid.
  std::vector<int> at(sizes.size() + 1, edge);
  for (std::size_t i = 1; i < at.size(); ++i) at[i] = at[i - 1] + sizes[i - 1];
  return at;
}

}  // namespace

GridPlacement place_grid(const std::vector<Cell>& cells, const std::vector<Size>& wanted,
                         int margin, int dpi, int min_width) {
  if (cells.size() != wanted.size()) {
    throw std::invalid_argument("place_grid: one wanted size per cell");
  }
  Tracks tracks = measure_tracks(cells, wanted, dpi);
  const auto scaled = [dpi](int pixels) { return scale_to_dpi(pixels, dpi); };
  const int edge = scaled(margin);
  // An empty grid has no front() to widen. The widening must precede starts, or later columns
  // would not shift.
  if (!tracks.widths.empty()) {
    const int natural = std::accumulate(tracks.widths.begin(), tracks.widths.end(), 2 * edge);
    tracks.widths.front() += std::max(0, min_width - natural);
  }
  const std::vector<int> lefts = starts(tracks.widths, edge);
  const std::vector<int> tops = starts(tracks.heights, edge);

  GridPlacement placement;
  for (const Cell& cell : cells) {
    const auto column = static_cast<std::size_t>(cell.column);
    const auto row = static_cast<std::size_t>(cell.row);
    const int left = lefts[column] + scaled(cell.pad_left);
    const int right =
        lefts[column + static_cast<std::size_t>(cell.column_span)] - scaled(cell.pad_right);
    const int top = tops[row] + scaled(cell.pad_top);
    const int bottom = tops[row + 1] - scaled(cell.pad_bottom);
    placement.widgets.push_back({left, top, right - left, bottom - top});
  }
  placement.total = {lefts.back() + edge, tops.back() + edge};
  return placement;
}

}  // namespace corvane
