// The real boxes the pages show: their buttons speak the interface language
// (Qt has no Vietnamese texts of its own), the question's default is No, and
// the answer is the button pressed.
#include "ui/pages/page_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "fakes/fake_power.h"
#include "support/page_fixture.h"
#include "support/page_probe.h"
#include "support/qt_app.h"
#include "ui/common/texts.h"
#include "ui/pages/apps_table.h"
#include "ui/pages/settings_page.h"

namespace vl {
namespace {

// What the next box showed, read while it is open.
struct Seen {
    QString title;
    QStringList buttons;  // in the box's order
    QString defaultButton;
};

// Reads the next box that opens into `seen`, then presses its `press`
// button.
void onNextBox(Seen& seen, QMessageBox::StandardButton press) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.title = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        if (QPushButton* d = box->defaultButton()) seen.defaultButton = d->text();
        timer->stop();
        timer->deleteLater();
        if (QAbstractButton* b = box->button(press)) b->click();
    });
    timer->start(5);
}

QStringList texts(std::initializer_list<const char*> keys) {
    QStringList out;
    for (const char* k : keys) out << T(k);
    return out;
}

class PageDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }
    void TearDown() override { setLang(Lang::Vi); }
};

TEST_F(PageDialogsTest, ButtonsSpeakTheInterfaceLanguage) {
    const struct {
        const char* name;
        Lang lang;
        bool question;
        QMessageBox::StandardButton press;
        bool wantAnswer;
    } cases[] = {
        {"question in Vietnamese, Yes", Lang::Vi, true, QMessageBox::Yes, true},
        {"question in Vietnamese, No", Lang::Vi, true, QMessageBox::No, false},
        {"question in English, Yes", Lang::En, true, QMessageBox::Yes, true},
        {"note in Vietnamese", Lang::Vi, false, QMessageBox::Ok, false},
        {"note in English", Lang::En, false, QMessageBox::Ok, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLang(c.lang);
        Seen seen;
        onNextBox(seen, c.press);
        if (c.question) {
            EXPECT_EQ(questionBox(nullptr, QStringLiteral("t"), QStringLiteral("q")), c.wantAnswer);
            EXPECT_EQ(seen.buttons, texts({"btn.yes", "btn.no"}));
            EXPECT_EQ(seen.defaultButton, T("btn.no"));
        } else {
            infoBox(nullptr, QStringLiteral("t"), QStringLiteral("n"));
            EXPECT_EQ(seen.buttons, texts({"btn.ok"}));
        }
    }
    setLang(Lang::Vi);
    EXPECT_EQ(texts({"btn.yes", "btn.no", "btn.ok", "btn.cancel"}),
              QStringList({QString::fromUtf8("C\xC3\xB3"), QString::fromUtf8("Kh\xC3\xB4ng"),
                           QString::fromUtf8("\xC4\x90\xE1\xBB\x93ng \xC3\xBD"),
                           QString::fromUtf8("H\xE1\xBB\xA7y")}));
}

// Pages given no box of their own show these boxes, in Vietnamese too.
TEST_F(PageDialogsTest, PagesShowTheirBoxesInTheInterfaceLanguage) {
    PageInput input = test::englishInput();
    setLang(Lang::Vi);
    input.lang = Lang::Vi;

    // The settings page's question before the battery history is deleted.
    SettingsPage::Deps sd;
    sd.power = std::make_shared<test::FakePower>();
    SettingsPage settings(sd, SettingsPage::State{}, input, {});
    Seen asked;
    onNextBox(asked, QMessageBox::No);
    test::part<QPushButton>(settings, "clearBattery")->click();
    EXPECT_EQ(asked.title, T("cfg.clear"));
    EXPECT_EQ(asked.buttons, texts({"btn.yes", "btn.no"}));

    // The apps table's note that an app has nothing the user may end.
    test::NoAppIcons noIcons;
    AppsTable::Deps td;
    td.menu = [](const QPoint&) { return true; };
    AppsTable table(td, AppsTable::defaultSortSpecs());
    AppLoad init;
    init.name = "init";
    init.count = 1;
    init.pids = {1};
    init.startTimes = {1};
    auto view = std::make_shared<View>();
    view->topApps = {init};
    input.view = view;
    table.fillTable(input, false);
    table.resize(600, 300);
    Seen told;
    onNextBox(told, QMessageBox::Ok);
    table.onProcContextMenu(QPoint(5, table.rowViewportPosition(0) + 2));
    EXPECT_EQ(told.title, T("end.title"));
    EXPECT_EQ(told.buttons, texts({"btn.ok"}));
}

}  // namespace
}  // namespace vl
