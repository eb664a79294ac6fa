#pragma once
// What the small X tools of the black-box tests share: whole-number
// arguments and the display, with a message where it cannot be opened.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace vlbb {

// A whole number in C notation (decimal, 0x hex): false for anything else.
inline bool number(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 0);
  return end && end != s && !*end;
}

// The display named by DISPLAY; null, after saying so, when there is none.
inline Display* openDisplay() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) std::fprintf(stderr, "no display\n");
  return d;
}

}  // namespace vlbb
