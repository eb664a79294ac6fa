// Clicks the left mouse button at a point of one X window, so the black-box
// tests can press a control that no command line reaches (the sidebar's
// pages without a page code).
//   vl_bb_click <window id> <x> <y>

#include "x_tool.h"

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  long id = 0, x = 0, y = 0;
  if (argc != 4 || !vlbb::number(argv[1], id) || id <= 0 || !vlbb::number(argv[2], x) || !vlbb::number(argv[3], y)) {
    std::fprintf(stderr, "usage: vl_bb_click <window id> <x> <y>\n");
    return 2;
  }
  Display* d = vlbb::openDisplay();
  if (!d) return 1;
  const Window w = static_cast<Window>(id);
  Window child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), static_cast<int>(x), static_cast<int>(y), &rx, &ry,
                        &child);
  bool ok = true;
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent ev{};
    ev.xbutton.type = type;
    ev.xbutton.display = d;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(d);
    ev.xbutton.time = CurrentTime;
    ev.xbutton.x = static_cast<int>(x);
    ev.xbutton.y = static_cast<int>(y);
    ev.xbutton.x_root = rx;
    ev.xbutton.y_root = ry;
    ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
    const long mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    ok = XSendEvent(d, w, True, mask, &ev) && ok;
    XFlush(d);
  }
  XCloseDisplay(d);
  return ok ? 0 : 1;
}
