/*
 * Exercises the updates page, the two text parsers that feed it and the platform name shown on it.
 * Most tests fill an UpdateState, hand it to setState together with a flag saying whether update
 * checks exist, and then read back the widgets or texts the page would show. The interface
 * language is global state, so the fixture resets it before each test. Replaced widgets are hidden
 * at once but freed later, so lookups skip hidden ones, and flushDeletes must run before a test
 * can expect an old widget to be gone.
 */
#include "ui/pages/updates_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <string>

#include "support/env.h"
#include "support/page_probe.h"
#include "support/qt_app.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"

namespace {

using vl::UpdateOutcome;
using vl::UpdateState;
using vl::test::boxTitled;
using vl::test::contentOf;
using vl::test::flushDeletes;
using vl::test::shownTexts;

// 2024-03-10 00:00:00 UTC.
constexpr std::int64_t kBase = 1710028800;
constexpr std::int64_t kDay = 86400;

// First widget of type W that would be on screen if the page were. The pages here are never shown,
// so isVisible() would be false for everything; isVisibleTo(&page) looks only at hiding below the
// page. That also passes over widgets of an earlier build still waiting to be deleted. Null when
// there is none.
template <typename W>
W* shown(QWidget& page) {
    for (W* w : page.findChildren<W*>())
        if (w->isVisibleTo(&page)) return w;
    return nullptr;
}

// Matches by translated text, so the language must be the one the page was last built in, or this
// returns null. Fetch the button again after a setState that rebuilds, since the old one is then
// hidden and due for deletion.
QPushButton* checkButton(QWidget& page) {
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == vl::T("up.check") && b->isVisibleTo(&page)) return b;
    return nullptr;
}

// The history list's scroll area (the page's own one excluded).
QScrollArea* historyArea(QWidget& page) {
    // Relies on findChild meeting the page's own scroll area before the nested one. With no
    // history list there is no second visible area, and the result is null.
    QScrollArea* outer = page.findChild<QScrollArea*>();
    for (QScrollArea* s : page.findChildren<QScrollArea*>())
        if (s != outer && s->isVisibleTo(&page)) return s;
    return nullptr;
}

// Stored form of n well-formed items, oldest first and one day apart, each with outcome 1 and no
// version. For n = 2 it gives "1710028800,1,;1710115200,1,". The comma after the outcome must stay
// even though the version is empty, because an item with only two fields is dropped.
std::string historyOf(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i) text += ';';
        text += std::to_string(kBase + i * kDay) + ",1,";
    }
    return text;
}

// The application must exist before any widget is built. The language is set each time because
// some tests leave it changed. The zone is fixed because the expected dates and times are written
// for UTC: 1710028800 is 10/03 there, but still 09/03 further west.
class UpdatesPageTest : public testing::Test {
protected:
    void SetUp() override {
        vl::test::ensureApp();
        vl::setLang(vl::Lang::En);
    }
    // Frees widgets whose deletion was postponed during the test, so that none are carried into
    // the next one.
    void TearDown() override { flushDeletes(); }
    vl::test::TzGuard tz_{"UTC"};
};

// Pieces are cut at the bars and trimmed, and blank ones vanish. A colon ends a tag only after one
// to eight characters; otherwise the whole piece stays as plain text, colon included. A tag with
// nothing after it is dropped. The Vietnamese tag has 7 characters but 11 bytes in UTF-8, so
// counting bytes would wrongly turn it into plain text.
TEST_F(UpdatesPageTest, NotesSplitIntoTaggedAndPlainLines) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::pair<QString, QString>> notes;
    } cases[] = {
        {"five pieces",
         "new: Faster start |   | Battery:   Calmer chart|Plain line without colon|Housekeeping: tidy logs",
         {{"new", "Faster start"},
          {"Battery", "Calmer chart"},
          {"", "Plain line without colon"},
          {"", "Housekeeping: tidy logs"}}},
        {"colon first", ":leading colon", {{"", ":leading colon"}}},
        {"tag without text", "fix:", {}},
        {"tag and blanks only", "fix:   |", {}},
        {"empty", "", {}},
        {"only bars", "|||", {}},
        {"trailing bar", "a: b|", {{"a", "b"}}},
        {"eight characters before the colon", "12345678:x|123456789:y", {{"12345678", "x"}, {"", "123456789:y"}}},
        {"UTF-8 tag counted in characters", "Sửa lỗi: Ổn định hơn", {{"Sửa lỗi", "Ổn định hơn"}}},
    };
    for (const auto& c : cases) {
        const std::vector<vl::UpdateNote> got = vl::parseUpdateNotes(c.text);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.notes.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tag, c.notes[i].first) << c.name << " " << i;
            EXPECT_EQ(got[i].text, c.notes[i].second) << c.name << " " << i;
        }
    }
}

TEST_F(UpdatesPageTest, NotesStopAtEight) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "n" + std::to_string(i) + ": line " + std::to_string(i) + "|";
    const std::vector<vl::UpdateNote> got = vl::parseUpdateNotes(text);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front().text, QString("line 0"));
    EXPECT_EQ(got.back().text, QString("line 7"));
}

// An item needs exactly three fields, a time above zero and a numeric outcome in range; the
// version may be empty. In the first case "0,1," fails on its time, "1710201600,9," on its outcome
// and "1710288000,1" for lack of a third field. A bad item is skipped without spoiling its
// neighbours.
TEST_F(UpdatesPageTest, HistoryKeepsWellFormedItems) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::tuple<std::int64_t, int, QString>> items;
    } cases[] = {
        {"five items, two good", "1710028800,1,;1710115200,2,0.2.0;0,1,;1710201600,9,;1710288000,1",
         {{1710028800, 1, ""}, {1710115200, 2, "0.2.0"}}},
        {"empty", "", {}},
        {"trailing separator", "5,3,;", {{5, 3, ""}}},
        {"empty piece in between", "5,3,;;6,4,", {{5, 3, ""}, {6, 4, ""}}},
        {"too many fields", "5,1,a,b", {}},
        {"not numbers", "x,1,;5,y,", {}},
        {"stored outcomes 0 and 5 kept", "5,0,;6,5,", {{5, 0, ""}, {6, 5, ""}}},
        {"negative time", "-5,1,", {}},
    };
    for (const auto& c : cases) {
        const std::vector<vl::UpdateHistoryItem> got = vl::parseUpdateHistory(c.text);
        ASSERT_EQ(got.size(), c.items.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].at, std::get<0>(c.items[i])) << c.name;
            EXPECT_EQ(got[i].outcome, std::get<1>(c.items[i])) << c.name;
            EXPECT_EQ(got[i].version, std::get<2>(c.items[i])) << c.name;
        }
    }
}

// Each row is two labels, the date and then the text, so the two good items give four strings. The
// labels must be plain text because the version in them comes from stored data.
TEST_F(UpdatesPageTest, HistoryShownNewestFirst) {
    UpdateState s;
    s.history = "1710028800,1,;1710115200,2,0.2.0;0,1,;1710201600,9,;1710288000,1";
    vl::UpdatePage page;
    page.setState(s, false);
    QScrollArea* area = historyArea(page);
    ASSERT_NE(area, nullptr);
    QStringList rows;
    for (QLabel* l : area->widget()->findChildren<QLabel*>()) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        rows << l->text();
    }
    EXPECT_EQ(rows, (QStringList{"11/03", "Checked: version 0.2.0 is available", "10/03", "Checked: up to date"}));
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The largest 64-bit time lies far beyond any date that can be shown, yet its row must stay. It is
// used both for the last check and for a history item.
TEST_F(UpdatesPageTest, AbsurdStoredTimesStillShowARow) {
    UpdateState s;
    s.lastResult = UpdateOutcome::UpToDate;
    s.lastCheck = INT64_MAX;
    s.history = "9223372036854775807,1,;1710028800,3,";
    vl::UpdatePage page;
    page.setState(s, true);
    QScrollArea* area = historyArea(page);
    ASSERT_NE(area, nullptr);
    QStringList rows;
    for (QLabel* l : area->widget()->findChildren<QLabel*>()) rows << l->text();
    ASSERT_EQ(rows.size(), 4);
    // The item stored last comes first although its time is far smaller, so the order is the
    // stored one reversed, not a sort by time. The date label of the absurd item, rows[2], is left
    // unchecked.
    EXPECT_EQ(rows[0], QString("10/03"));
    EXPECT_EQ(rows[3], QString("Checked: up to date"));
}

// The minimum height is 24 per item plus 4, capped at 170: six items give 148, while seven would
// give 172 and are held to 170. The maximum is 170 whatever the count.
TEST_F(UpdatesPageTest, HistoryListHeightGrowsToAFixedLimit) {
    const struct {
        int items;
        int minHeight;
    } cases[] = {{1, 28}, {2, 52}, {6, 148}, {7, 170}, {20, 170}};
    for (const auto& c : cases) {
        UpdateState s;
        s.history = historyOf(c.items);
        vl::UpdatePage page;
        page.setState(s, false);
        QScrollArea* area = historyArea(page);
        ASSERT_NE(area, nullptr) << c.items;
        EXPECT_EQ(area->minimumHeight(), c.minHeight) << c.items;
        EXPECT_EQ(area->maximumHeight(), 170) << c.items;
        flushDeletes();
    }
    // Rowless items still count toward the height.
    UpdateState s;
    s.history = "5,0,;6,5,;7,1,";
    vl::UpdatePage page;
    page.setState(s, false);
    ASSERT_NE(historyArea(page), nullptr);
    // Three items at 24 plus 4 make 76; counting only the item with outcome 1 would give 28.
    EXPECT_EQ(historyArea(page)->minimumHeight(), 76);
}

// No setState here: a newly built page must already show the empty-history text, with no list
// area.
TEST_F(UpdatesPageTest, EmptyHistorySaysSo) {
    vl::UpdatePage page;
    EXPECT_TRUE(shownTexts(page).contains(vl::T("up.hist.none")));
    EXPECT_EQ(historyArea(page), nullptr);
}

// Beside the version: the system and architecture the program runs on, in
// either language, from the words the system reports.
TEST_F(UpdatesPageTest, PlatformNamesTheSystemAndArchitectureItRunsOn) {
    const struct {
        const char* kernel;
        const char* arch;
        const char* vi;
        const char* en;
    } cases[] = {
        {"linux", "x86_64", "Linux (x86-64)", "Linux (x86-64)"},
        {"linux", "arm64", "Linux (ARM64)", "Linux (ARM64)"},
        {"linux", "i386", "Linux (x86)", "Linux (x86)"},
        {"linux", "arm", "Linux (ARM)", "Linux (ARM)"},
        {"linux", "riscv64", "Linux (RISC-V)", "Linux (RISC-V)"},
        {"darwin", "arm64", "macOS (ARM64)", "macOS (ARM64)"},
        {"winnt", "x86_64", "Windows (x86-64)", "Windows (x86-64)"},
        {"freebsd", "x86_64", "FreeBSD (x86-64)", "FreeBSD (x86-64)"},
        // Names we do not know are shown as reported, substituted once.
        {"linux", "s390x", "Linux (s390x)", "Linux (s390x)"},
        {"haiku", "x86_64", "haiku (x86-64)", "haiku (x86-64)"},
        {"%2", "%1", "%2 (%1)", "%2 (%1)"},
        // Nothing reported.
        {"", "arm64", "Khác (ARM64)", "Other (ARM64)"},
        {"linux", "", "Linux", "Linux"},
        {"", "", "Khác", "Other"},
    };
    for (const auto& c : cases) {
        const vl::PlatformFacts facts{QString::fromLatin1(c.kernel), QString::fromLatin1(c.arch)};
        for (const vl::Lang l : {vl::Lang::Vi, vl::Lang::En}) {
            // Set before the name is formed and the page is built, since the word for an
            // unreported system differs by language. The "%2" and "%1" case holds only if both
            // names are put in together; filling them in one after the other would replace markers
            // inside the first name.
            vl::setLang(l);
            const QString want = QString::fromUtf8(l == vl::Lang::Vi ? c.vi : c.en);
            EXPECT_EQ(vl::platformName(facts), want) << c.kernel << "/" << c.arch;
            vl::UpdatePage page(vl::UpdatePage::Deps{facts});
            EXPECT_TRUE(shownTexts(page).contains(want)) << c.kernel << "/" << c.arch;
            flushDeletes();
        }
    }
}

// With checks off the stored outcome is ignored altogether, even an available version. An outcome
// outside the known ones, such as 5, falls back to the never-checked wording. The expected texts
// are translated while the table is built, so the language must already be set.
TEST_F(UpdatesPageTest, StatusFollowsOutcomeOnlyWhenChecksExist) {
    const vl::Palette pal;
    UpdateState base;
    // One hour past midnight UTC, which gives the "10/03/2024 01:00" expected below.
    base.lastCheck = kBase + 3600;
    base.latestVersion = "0.2.0";
    const struct {
        const char* name;
        UpdateOutcome outcome;
        bool checksOn;
        const char* pill;
        QString title;
        QString line;
        QColor colour;
    } cases[] = {
        {"off hides the outcome", UpdateOutcome::Available, false, "up.pill.off", vl::T("up.off.t"), vl::T("up.off.s"),
         pal.muted},
        {"never", UpdateOutcome::NeverChecked, true, "up.pill.never", vl::T("up.never.t"), vl::T("up.never.s"), pal.muted},
        {"up to date", UpdateOutcome::UpToDate, true, "up.pill.ok", vl::T("up.ok.t"),
         vl::T("up.ok.s").arg("10/03/2024 01:00"), pal.ok},
        {"available", UpdateOutcome::Available, true, "up.pill.new", vl::T("up.new.t").arg("0.2.0"),
         vl::T("up.new.s").arg("0.1.0"), pal.warn},
        {"network", UpdateOutcome::NetFailed, true, "up.pill.fail", vl::T("up.fail.t"), vl::T("up.fail.s"), pal.bad},
        {"bad reply", UpdateOutcome::BadReply, true, "up.pill.bad", vl::T("up.bad.t"), vl::T("up.bad.s"), pal.bad},
        {"stored 5", UpdateOutcome(5), true, "up.pill.never", vl::T("up.never.t"), vl::T("up.never.s"), pal.muted},
    };
    for (const auto& c : cases) {
        UpdateState s = base;
        s.lastResult = c.outcome;
        vl::UpdatePage page;
        page.setState(s, c.checksOn);
        const QStringList texts = shownTexts(page);
        EXPECT_TRUE(texts.contains(c.title)) << c.name;
        EXPECT_TRUE(texts.contains(c.line)) << c.name;
        // Stays empty when no visible label carries the pill text, so a missing pill fails the
        // colour check as well. The colours come from a default Palette, which matches because
        // setSkin is not called here.
        QString pillStyle;
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->text() == vl::T(c.pill) && l->isVisibleTo(&page)) pillStyle = l->styleSheet();
        EXPECT_TRUE(pillStyle.contains("background:" + c.colour.name())) << c.name;
        ASSERT_NE(checkButton(page), nullptr);
        EXPECT_EQ(checkButton(page)->isEnabled(), c.checksOn) << c.name;
        flushDeletes();
    }
}

TEST_F(UpdatesPageTest, LastCheckTodayShowsTheTime) {
    // Taken once and used for both the state and the expected text, so the clock moving on to the
    // next minute during the test does no harm.
    const std::int64_t t = QDateTime::currentSecsSinceEpoch();
    UpdateState s;
    s.lastResult = UpdateOutcome::UpToDate;
    s.lastCheck = t;
    vl::UpdatePage page;
    page.setState(s, true);
    const QString when = QString("%1 today").arg(QDateTime::fromSecsSinceEpoch(t).toString("HH:mm"));
    EXPECT_TRUE(shownTexts(page).contains(vl::T("up.ok.s").arg(when)));
}

// In English the page takes notesEn even though notes is filled too. The markup in the note must
// appear literally, which is why the label is looked up with its tags and its format is checked.
TEST_F(UpdatesPageTest, NotesBoxOnlyForAnOfferWithChecksOn) {
    UpdateState s;
    s.lastResult = UpdateOutcome::Available;
    s.latestVersion = "0.2.0";
    s.notes = "moi: Khởi động nhanh hơn";
    s.notesEn = "new: <b>Faster</b> start";
    const QString title = vl::T("up.notes").arg("0.2.0");

    vl::UpdatePage off;
    off.setState(s, false);
    EXPECT_EQ(boxTitled(off, title), nullptr);

    vl::UpdatePage page;
    page.setState(s, true);
    QFrame* box = boxTitled(page, title);
    ASSERT_NE(box, nullptr);
    QLabel* text = nullptr;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->text() == "<b>Faster</b> start") text = l;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);

    // The other language's notes stand in when the interface's own are empty.
    vl::setLang(vl::Lang::Vi);
    s.notes.clear();
    page.setState(s, true);
    // The title is translated again and the box looked up afresh, because the language has changed
    // and setState has rebuilt the content.
    box = boxTitled(page, vl::T("up.notes").arg("0.2.0"));
    ASSERT_NE(box, nullptr);
    bool found = false;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->text() == "<b>Faster</b> start") found = true;
    EXPECT_TRUE(found);

    // Notes that parse to nothing give no box.
    s.notesEn = " | fix: ";
    // The first piece is blank and the second is a tag without text, so both are dropped although
    // the string itself is not empty.
    page.setState(s, true);
    EXPECT_EQ(boxTitled(page, vl::T("up.notes").arg("0.2.0")), nullptr);
}

TEST_F(UpdatesPageTest, OfferedVersionShownAsPlainText) {
    UpdateState s;
    s.lastResult = UpdateOutcome::Available;
    s.latestVersion = "<i>9</i>";
    s.history = "1710028800,2,<i>9</i>";
    vl::UpdatePage page;
    page.setState(s, true);
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->isVisibleTo(&page) && l->text().contains("<i>9</i>")) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
    // Makes sure the offer really is on the page; without it the loop above could pass by finding
    // no label at all.
    EXPECT_TRUE(shownTexts(page).contains(vl::T("up.new.t").arg("<i>9</i>")));
}

// Setting an equal state must keep the very same widgets, while a changed state or a new palette
// must replace them.
TEST_F(UpdatesPageTest, UnchangedStateBuildsNothing) {
    UpdateState s;
    s.history = historyOf(2);
    vl::UpdatePage page;
    page.setState(s, false);
    // A QPointer turns null when its widget is destroyed, so the test can tell hidden from deleted
    // without touching freed memory.
    QPointer<QWidget> first = contentOf(page)->itemAt(0)->widget();
    page.setState(s, false);
    EXPECT_EQ(contentOf(page)->itemAt(0)->widget(), first.data());
    EXPECT_FALSE(first->isHidden());

    s.history = historyOf(3);
    page.setState(s, false);
    // Checked before flushDeletes: the old content is hidden straight away but still exists until
    // the postponed deletion runs.
    EXPECT_TRUE(first->isHidden());
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    first = contentOf(page)->itemAt(0)->widget();
    page.setSkin(vl::palette(true, vl::Skin::Default));
    EXPECT_TRUE(first->isHidden());
}

// A click changes the page's choice and emits, but leaves the widgets alone, so the box is not
// replaced while its own click is being handled. The rebuild waits for the next setState.
TEST_F(UpdatesPageTest, AutoBoxEmitsAtOnceAndRebuildsOnTheNextState) {
    vl::UpdatePage page;
    page.setState(UpdateState{}, false);
    std::vector<bool> emitted;
    QObject::connect(&page, &vl::UpdatePage::autoChanged, [&](bool on) { emitted.push_back(on); });
    QCheckBox* box = shown<QCheckBox>(page);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    QPointer<QWidget> first = contentOf(page)->itemAt(0)->widget();

    box->click();
    EXPECT_EQ(emitted, std::vector<bool>{false});
    EXPECT_FALSE(page.autoCheck());
    EXPECT_FALSE(first->isHidden());  // the box that was clicked stays

    page.setAuto(false);  // the window echoes the stored choice
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(emitted.size(), 1u);

    // The state is equal to the one before, but the choice has changed since the content was
    // built, and that alone must bring a rebuild.
    page.setState(UpdateState{}, false);
    EXPECT_TRUE(first->isHidden());
    ASSERT_NE(shown<QCheckBox>(page), nullptr);
    EXPECT_FALSE(shown<QCheckBox>(page)->isChecked());

    // Unlike the echo above, this differs from the current choice, so the box must follow without
    // waiting for another setState.
    page.setAuto(true);
    ASSERT_NE(shown<QCheckBox>(page), nullptr);
    EXPECT_TRUE(shown<QCheckBox>(page)->isChecked());
    EXPECT_EQ(emitted.size(), 1u);  // a choice from the window is not echoed back
}

TEST_F(UpdatesPageTest, CheckButtonAsksForACheck) {
    vl::UpdatePage page;
    int asked = 0;
    QObject::connect(&page, &vl::UpdatePage::checkNow, [&] { ++asked; });
    page.setState(UpdateState{}, true);
    ASSERT_NE(checkButton(page), nullptr);
    checkButton(page)->click();
    EXPECT_EQ(asked, 1);

    page.setState(UpdateState{}, false);
    // Looked up again because the flag change rebuilt the page. Qt ignores click() on a disabled
    // button, so the count stays at 1.
    checkButton(page)->click();  // disabled: no signal
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(vl::TipRegistry::interactiveWithoutTip(&page).empty());
}

// The machine-state file holding the update state cannot be read: one plain
// line says so, and goes when it can.
TEST_F(UpdatesPageTest, UnreadableStateFileIsSaid) {
    vl::UpdatePage page;
    const QString line = vl::T("file.unread").arg(QLatin1String("may.ini"));
    EXPECT_FALSE(shownTexts(page).contains(line));
    page.setStateFileUnread(true);
    flushDeletes();
    EXPECT_TRUE(shownTexts(page).contains(line));
    // Damaged and kept because it could not be set aside: said as that.
    page.setStateFileUnread(true, true);
    // The second argument swaps one message for the other, so the two never stand together. The
    // replaced line is cleared out before the texts are read.
    flushDeletes();
    EXPECT_FALSE(shownTexts(page).contains(line));
    EXPECT_TRUE(shownTexts(page).contains(vl::T("file.keptbad").arg(QLatin1String("may.ini"))));
    page.setStateFileUnread(false);
    flushDeletes();
    EXPECT_FALSE(shownTexts(page).contains(line));
}

}  // namespace
