#pragma once
// What the window hands its built-in pages, and how such a page is shaped.
//
// A page is a QWidget subclass in ui/pages/<name>_page.{h,cpp}, with its
// tests in tests/ui/pages/<name>_page_test.cpp (care_page.h is the model):
// - Its widgets and state are private. The constructor builds the page and
//   fills it once; refresh(const PageInput&) shows the latest view and writes
//   a widget only when its content changes. The Part's builder and refresher
//   become the constructor and refresh(); its other functions keep their
//   names as members. Whatever only one page shows comes as its own small
//   argument or setter beside PageInput, not as a new field here.
// - What it needs from the machine or the desktop (message boxes, clocks,
//   runners, readers) comes in its own Deps struct given to the constructor,
//   real by default; the window fills it from its WindowDeps.
// - What the user asks of the window (open another page, start something
//   the window owns) leaves as a signal. A page never includes a ui/window
//   header nor another page's header; pieces several pages share have their
//   own ui/pages file (app_icons.h, page_dialogs.h).
// - Colours come with every input (the palette in force), so a theme change
//   reaches the page with its next refresh; a page with a narrow arrangement
//   has setNarrow(bool). Texts are catalogue texts in the language in force;
//   a language change rebuilds every page.
// - Tests build the page alone, feed it inputs and read it through the
//   object names of its widgets (set on every widget a test reads) and its
//   few getters. Tests of the window's wiring live in tests/ui/window.
//
// The window's side of a page is ui/window/main_window_<name>.cpp: the
// builder that makes the page with its deps and connects its signals, and
// the refresher that feeds it; MainWindow::refreshPage calls that refresher
// for the page on screen only, on every view and when the page comes on
// screen.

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
