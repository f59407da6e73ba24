// Places the cells of AppCore's grid in pixels, for front ends whose toolkit has no grid
// layout of its own (Win32).
#ifndef CORVANE_APP_GRID_LAYOUT_H_
#define CORVANE_APP_GRID_LAYOUT_H_

#include <vector>

#include "app/app_core.h"

namespace corvane {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct GridPlacement {
  std::vector<Rect> widgets;  // one per cell, in the order of the cells
  Size total;                 // the whole frame, margins included
};

// `wanted[i]` is the size the widget of `cells[i]` asks for, in device pixels. The cells'
// padding and `margin` are in pixels at 96 dots per inch and are scaled to `dpi`.
// Each column is as wide as its widest single-column cell and each row as tall as its
// tallest cell, padding included; a cell spanning columns that needs more widens the
// first column it spans. Every widget fills its cell less its padding; the frame has
// `margin` on all sides. When that frame would be narrower than `min_width` (device
// pixels), the first column, the one that stretches, takes the difference. Throws
// std::invalid_argument when the two lists differ in length.
GridPlacement place_grid(const std::vector<Cell>& cells, const std::vector<Size>& wanted,
                         int margin, int dpi, int min_width = 0);

// `pixels` at 96 dots per inch, scaled to `dpi` and rounded to the nearest pixel.
int scale_to_dpi(int pixels, int dpi);

}  // namespace corvane

#endif  // CORVANE_APP_GRID_LAYOUT_H_
