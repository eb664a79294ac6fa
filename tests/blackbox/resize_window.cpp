// Resizes one X window, as a user dragging its border would, so the
// black-box tests can look at the window at a given size without a window
// manager.
//   vl_bb_resize <window id> <width> <height>

#include "x_tool.h"

#include <cstdio>

int main(int argc, char** argv) {
  long id = 0, w = 0, h = 0;
  if (argc != 4 || !vlbb::number(argv[1], id) || id <= 0 || !vlbb::number(argv[2], w) || w <= 0 ||
      !vlbb::number(argv[3], h) || h <= 0) {
    std::fprintf(stderr, "usage: vl_bb_resize <window id> <width> <height>\n");
    return 2;
  }
  Display* d = vlbb::openDisplay();
  if (!d) return 1;
  XResizeWindow(d, static_cast<Window>(id), static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
