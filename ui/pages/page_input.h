#pragma once
// What the window hands its built-in pages, and how such a page is shaped.
//
// A page is a QWidget subclass in ui/pages/<name>_page.{h,cpp}, its tests in
// tests/ui/pages/<name>_page_test.cpp:
// - Its widgets and state are private. It builds itself in its constructor
//   and shows what it is fed through refresh(const PageInput&), which writes
//   a widget only when its content changes (it runs on every view while the
//   page is on screen). Whatever only one page shows comes as its own small
//   argument or setter beside PageInput, not as a new field here.
// - What it needs from the machine or the desktop (message boxes, clocks,
//   runners) comes in its own Deps struct given to the constructor; the
//   window fills it from its WindowDeps, tests put stand-ins in.
// - What the user asks of the window (open another page, start something
//   the window owns) leaves as a signal; the window connects it when it
//   builds the page. A page never includes a ui/window header nor another
//   page's header; pieces several pages share live in their own ui/pages
//   file (app_icons.h).
// - Colours come with each input (the palette in force), so a theme change
//   reaches the page with the next refresh; a page with a narrow arrangement
//   has setNarrow(bool). Texts come from the catalogue in the language in
//   force; a language change rebuilds every page.
// - Tests build the page alone, feed it inputs and look at it through its
//   children's object names (set on every widget a test reads) and its few
//   public getters; a test about the window's wiring builds a window.
//
// The window refreshes only the page on screen, and a page that comes on
// screen at once from the latest view; see MainWindow::refreshPage.

#include <memory>

#include "core/lang.h"
#include "core/readings.h"
#include "engine/view.h"
#include "ui/common/palette.h"

namespace vl {

struct PageInput {
  std::shared_ptr<const View> view;  // the latest view; null before the first
  bool stale = false;                // the latest view is too old to trust
  Palette palette;                   // the colours in force
  Lang lang = Lang::En;              // the interface language in force

  // The latest view's snapshot; every reading empty before the first view.
  const Snapshot& snapshot() const {
    static const Snapshot kNone;
    return view ? view->snapshot : kNone;
  }
};

}  // namespace vl
