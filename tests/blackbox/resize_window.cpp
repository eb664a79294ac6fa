// Resizes one X window, as a user dragging its border would, so the
// black-box tests can look at the window at a given size without a window
// manager.
//   vl_bb_resize <window id> <width> <height>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool number(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 0);
  return end && !*end;
}

}  // namespace

int main(int argc, char** argv) {
  long id = 0, w = 0, h = 0;
  if (argc != 4 || !number(argv[1], id) || id <= 0 || !number(argv[2], w) || w <= 0 ||
      !number(argv[3], h) || h <= 0) {
    std::fprintf(stderr, "usage: vl_bb_resize <window id> <width> <height>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  XResizeWindow(d, static_cast<Window>(id), static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
