// What a language change costs the window's look: filling the style sheet
// text, installing it over a page-sized widget tree (~300 widgets), and
// rebuilding that tree under the installed sheet.

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

#include "support/qt_app.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/palette.h"
#include "ui/common/style_sheet.h"
#include "ui/common/texts.h"

namespace {

// Times three parts of a change of look or language separately: making the style sheet text,
// installing it over a tree already on show, and building a new tree under an installed sheet.
// buildTree() supplies the widgets for the last two, and countWidgets() reports the tree's size,
// adding one because findChildren() leaves out the root. The sheet belongs to the whole
// application, so the benchmarks that install one clear it when they finish.
int countWidgets(QWidget* root) { return 1 + root->findChildren<QWidget*>().size(); }

// A sidebar of eight buttons and twelve boxes, each with labels, a checkable
// chip, a primary button, a check box with its info button and a combo box.
std::unique_ptr<QWidget> buildTree() {
    auto root = std::make_unique<QWidget>();
    // The layouts give the added widgets to their parent widget, so deleting the root frees the
    // whole tree despite the raw pointers.
    auto* outer = new QHBoxLayout(root.get());
    auto* sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    auto* side = new QVBoxLayout(sidebar);
    for (int i = 0; i < 8; ++i) {
        auto* nav = new QPushButton(QStringLiteral("Page %1").arg(i));
        // Set before the widget is first shown, so a selector on this property can match when the
        // style is first applied. Changing it later would need a re-polish.
        nav->setProperty("nav", true);
        nav->setCheckable(true);
        side->addWidget(nav);
    }
    outer->addWidget(sidebar);
    auto* pageWidget = new QWidget;
    auto* page = new QVBoxLayout(pageWidget);
    page->addWidget(vl::wrapLabel(vl::T("nav.overview"), "title"));
    for (int b = 0; b < 12; ++b) {
        QVBoxLayout* body = nullptr;
        auto* chip = new QPushButton(QStringLiteral("24h"));
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        // makeBox() hands back the box's inner layout through body, which the lines below fill, so
        // this call has to come first.
        page->addWidget(vl::makeBox(QStringLiteral("Box %1").arg(b), &body, chip));
        for (int l = 0; l < 4; ++l)
            body->addWidget(vl::wrapLabel(QStringLiteral("Line %1 of box %2").arg(l).arg(b),
                                          l % 2 ? "sub" : nullptr, Qt::PlainText));
        auto* go = new QPushButton(QStringLiteral("Go"));
        go->setProperty("primary", true);
        body->addWidget(go);
        body->addWidget(vl::withInfo(new QCheckBox(QStringLiteral("Option %1").arg(b)), "notify"));
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        body->addWidget(combo);
    }
    page->addWidget(new QTableWidget(10, 3));
    outer->addWidget(pageWidget);
    return root;
}

void BM_StyleSheetText(benchmark::State& state) {
    const vl::Palette p = vl::palette(true, vl::Skin::Temple);
    for (auto _ : state) benchmark::DoNotOptimize(vl::styleSheet(p));
}
BENCHMARK(BM_StyleSheetText);

void BM_InstallSheetOverTree(benchmark::State& state) {
    vl::test::ensureApp();
    auto tree = buildTree();
    tree->resize(1100, 800);
    // Shown and settled before the loop, so the first layout and paint are not timed.
    tree->show();
    QApplication::processEvents();
    const vl::Palette looks[2] = {vl::palette(false, vl::Skin::Default),
                                  vl::palette(true, vl::Skin::Temple)};
    int i = 0;
    for (auto _ : state) {
        // The two looks take turns, starting with looks[0], so no pass reinstalls the text already
        // in place.
        qApp->setStyleSheet(vl::styleSheet(looks[i++ & 1]));
        QApplication::processEvents();
    }
    state.counters["widgets"] = countWidgets(tree.get());
    qApp->setStyleSheet(QString());
}
BENCHMARK(BM_InstallSheetOverTree)->Unit(benchmark::kMillisecond);

void BM_RebuildTreeAfterLanguageChange(benchmark::State& state) {
    vl::test::ensureApp();
    qApp->setStyleSheet(vl::styleSheet(vl::palette(false, vl::Skin::Default)));
    int i = 0;
    int widgets = 0;
    for (auto _ : state) {
        // Set before buildTree(), which looks up its title text while building. Pass 0 uses Vi,
        // pass 1 En, and so on.
        vl::setLang(i++ & 1 ? vl::Lang::En : vl::Lang::Vi);
        auto tree = buildTree();
        tree->resize(1100, 800);
        tree->show();
        QApplication::processEvents();
        // Counted inside the loop because the tree is destroyed at the end of each pass, which is
        // timed too.
        widgets = countWidgets(tree.get());
    }
    state.counters["widgets"] = widgets;
    qApp->setStyleSheet(QString());
}
BENCHMARK(BM_RebuildTreeAfterLanguageChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
