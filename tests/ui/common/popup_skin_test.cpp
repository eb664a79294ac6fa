// Popups are windows of their own: each one the program opens draws an
// opaque background in the palette in force, with text that reads on it,
// even when it was made as a child of a widget inside a box (whose style
// rule makes every descendant transparent).
#include "ui/common/popup_skin.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>

#include "support/pixels.h"
#include "support/qt_app.h"
#include "ui/common/info_button.h"
#include "ui/common/style_sheet.h"
#include "ui/common/texts.h"

namespace vl {
namespace {

// A shown window whose table, combo box and info button sit inside a box.
struct Host {
    QWidget window;
    QTableWidget* table = new QTableWidget(2, 2);
    QComboBox* combo = new QComboBox;
    InfoButton* info = new InfoButton("lang");

    Host() {
        auto* outer = new QVBoxLayout(&window);
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("box"));
        auto* inner = new QVBoxLayout(box);
        inner->addWidget(table);
        inner->addWidget(combo);
        inner->addWidget(info);
        outer->addWidget(box);
        combo->addItems({QStringLiteral("Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t"), QStringLiteral("English")});
        window.resize(400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

QWidget* shownToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("QTipLabel")) return w;
    }
    return nullptr;
}

struct PaletteCase {
    const char* name;
    bool dark;
    Skin skin;
};
const PaletteCase kPalettes[] = {{"default light", false, Skin::Default},
                                 {"default dark", true, Skin::Default},
                                 {"temple light", false, Skin::Temple},
                                 {"temple dark", true, Skin::Temple}};

void applyPalette(const Palette& p) {
    qApp->setStyleSheet(styleSheet(p));
    setPopupPalette(p);
}

class PopupSkinTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }
    void TearDown() override {
        QToolTip::hideText();
        qApp->setStyleSheet(QString());
        setPopupPalette(Palette());
    }
};

// Background at the right end of the popup's middle row (inside its 1-pixel
// border, past any text), and the text's contrast with it.
void expectReadable(QWidget* popup, const Palette& p, const char* what) {
    ASSERT_NE(popup, nullptr) << what;
    const QImage img = popup->grab().toImage();
    ASSERT_GT(img.width(), 10) << what;
    const QColor bg = img.pixelColor(img.width() - 4, img.height() / 2);
    EXPECT_EQ(bg.alpha(), 255) << what;
    EXPECT_EQ(bg.rgb(), p.bg.rgb()) << what << ": " << bg.name().toStdString() << " for "
                                    << p.bg.name().toStdString();
    const QColor ink = test::strongestAgainst(img, img.rect().adjusted(3, 3, -3, -3), p.bg);
    EXPECT_GE(test::contrast(ink, p.bg), 4.5) << what << ": strongest " << ink.name().toStdString();
}

TEST_F(PopupSkinTest, EveryPopupIsOpaqueInEachPalette) {
    const struct {
        const char* name;
        std::function<void(Host&)> open;
        std::function<QWidget*(Host&)> popup;
        std::function<void(Host&)> close;
    } kinds[] = {
        {"menu of a table in a box",
         [](Host& h) {
             auto* menu = new QMenu(h.table);
             menu->setAttribute(Qt::WA_DeleteOnClose);
             menu->setObjectName(QStringLiteral("testMenu"));
             menu->addAction(T("end.menu"));
             menu->popup(h.table->viewport()->mapToGlobal(QPoint(10, 10)));
         },
         [](Host& h) { return h.table->findChild<QMenu*>(QStringLiteral("testMenu")); },
         [](Host& h) { h.table->findChild<QMenu*>(QStringLiteral("testMenu"))->close(); }},
        {"combo box list", [](Host& h) { h.combo->showPopup(); },
         [](Host& h) { return h.combo->view()->window(); }, [](Host& h) { h.combo->hidePopup(); }},
        {"tip bubble", [](Host& h) { h.info->showBubble(); },
         [](Host& h) { return static_cast<QWidget*>(h.info->bubble()); },
         [](Host& h) { h.info->closeBubble(); }},
        {"tool tip",
         [](Host& h) {
             QToolTip::showText(h.table->mapToGlobal(QPoint(5, 5)),
                                QStringLiteral("Debian GNU/Linux 12 (bookworm)"), h.table);
         },
         [](Host&) { return shownToolTip(); }, [](Host&) { QToolTip::hideText(); }},
    };
    for (const PaletteCase& pc : kPalettes) {
        const Palette p = palette(pc.dark, pc.skin);
        applyPalette(p);
        Host host;
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(pc.name) + ", " + kind.name);
            kind.open(host);
            QApplication::processEvents();
            expectReadable(kind.popup(host), p, kind.name);
            kind.close(host);
            QApplication::processEvents();
        }
    }
}

// A popup kept for reuse (the tray's menu, a hidden tip bubble) takes the
// palette of a theme chosen after it was made.
TEST_F(PopupSkinTest, KeptPopupsFollowAThemeChange) {
    applyPalette(palette(false, Skin::Default));
    Host host;
    auto* kept = new QMenu(host.table);
    kept->addAction(T("tray.open"));
    kept->popup(host.table->mapToGlobal(QPoint(10, 10)));
    host.info->showBubble();
    QApplication::processEvents();
    kept->hide();
    host.info->closeBubble();

    const Palette dark = palette(true, Skin::Temple);
    applyPalette(dark);
    kept->popup(host.table->mapToGlobal(QPoint(10, 10)));
    host.info->showBubble();
    QApplication::processEvents();
    expectReadable(kept, dark, "kept menu");
    expectReadable(host.info->bubble(), dark, "kept bubble");
    kept->hide();
    host.info->closeBubble();
}

}  // namespace
}  // namespace vl
