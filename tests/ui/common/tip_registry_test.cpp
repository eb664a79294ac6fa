/*
 * Enters widgets in the static tip registry under a tip key or as exempt with a reason, destroys
 * some, and expects the queries to report just the living ones. The registry outlives each test,
 * so tests filter by their own keys, or compare whole lists and rely on earlier widgets having
 * died with their tests. The self check walks a widget tree for interactive controls that neither
 * call covered.
 */
#include "ui/common/tip_registry.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "support/qt_app.h"
#include "ui/common/info_button.h"

namespace {

using vl::TipRegistry;

bool hasKey(const std::vector<QString>& keys, const char* key) {
    return std::find(keys.begin(), keys.end(), QString::fromLatin1(key)) != keys.end();
}

class TipRegistryTest : public testing::Test {
protected:
    // Qt needs its application object before the first QWidget is built, and SetUp runs ahead of
    // each test body.
    void SetUp() override { vl::test::ensureApp(); }
};

TEST_F(TipRegistryTest, UsedKeysAreDistinctLiveAndInFirstAppearanceOrder) {
    QWidget a, b, c;
    auto gone = std::make_unique<QWidget>();
    TipRegistry::registerControl(&a, QStringLiteral("t.first"));
    TipRegistry::registerControl(gone.get(), QStringLiteral("t.gone"));
    TipRegistry::registerControl(&b, QStringLiteral("t.second"));
    TipRegistry::registerControl(&c, QStringLiteral("t.first"));
    TipRegistry::registerControl(&a, QStringLiteral("t.first"));  // same control again
    TipRegistry::registerControl(nullptr, QStringLiteral("t.null"));
    gone.reset();

    // The key shared by a and c appears once, in the place a gave it. Keys without the "t." prefix
    // are dropped because the registry may hold others.
    std::vector<QString> keys = TipRegistry::usedKeys();
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [](const QString& k) { return !k.startsWith("t."); }),
               keys.end());
    EXPECT_EQ(keys, (std::vector<QString>{"t.first", "t.second"}));
}

TEST_F(TipRegistryTest, KeyOfSeveralControlsStaysWhileOneLives) {
    auto one = std::make_unique<QWidget>();
    auto two = std::make_unique<QWidget>();
    TipRegistry::registerControl(one.get(), QStringLiteral("shared.key"));
    TipRegistry::registerControl(two.get(), QStringLiteral("shared.key"));
    // A key lives as long as any control registered under it.
    one.reset();
    EXPECT_TRUE(hasKey(TipRegistry::usedKeys(), "shared.key"));
    two.reset();
    EXPECT_FALSE(hasKey(TipRegistry::usedKeys(), "shared.key"));
}

TEST_F(TipRegistryTest, ExemptionsCarryClassAndObjectNameAndSkipDeadControls) {
    QPushButton yes;
    yes.setObjectName(QStringLiteral("confirmYes"));
    auto gone = std::make_unique<QTimeEdit>();
    QCheckBox unnamed;
    TipRegistry::exempt(&yes, QStringLiteral("confirmation box"));
    TipRegistry::exempt(gone.get(), QStringLiteral("header carries the tip"));
    TipRegistry::exempt(&unnamed, QStringLiteral("no name"));
    TipRegistry::exempt(nullptr, QStringLiteral("ignored"));
    gone.reset();

    // Each label is class name, colon, object name, which leaves "QCheckBox:" for a control
    // without a name.
    const auto list = TipRegistry::exemptions();
    using Pair = std::pair<QString, QString>;
    EXPECT_EQ(list, (std::vector<Pair>{{"QPushButton:confirmYes", "confirmation box"},
                                       {"QCheckBox:", "no name"}}));
}

TEST_F(TipRegistryTest, SelfCheckListsOnlyUncoveredInteractiveControls) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* tipped = new QPushButton(QStringLiteral("tipped"));
    auto* exempted = new QPushButton(QStringLiteral("exempt"));
    auto* bare = new QPushButton(QStringLiteral("bare"));
    auto* combo = new QComboBox;
    combo->setEditable(true);  // brings its own line edit, and its popup scroll bars
    auto* spin = new QSpinBox;  // brings its own line edit
    auto* edit = new QLineEdit;
    auto* slider = new QSlider;
    auto* check = new QCheckBox(QStringLiteral("check"));
    auto* label = new QLabel(QStringLiteral("not interactive"));
    auto* info = new vl::InfoButton("some.key");
    auto* inner = new QWidget;  // nested under a plain container
    auto* nested = new QTimeEdit(inner);
    // Adding to the layout makes each widget a child of root, so the search can reach it and root
    // deletes it.
    for (QWidget* w : std::initializer_list<QWidget*>{tipped, exempted, bare, combo, spin, edit,
                                                      slider, check, label, info, inner})
        layout->addWidget(w);
    TipRegistry::registerControl(tipped, QStringLiteral("k"));
    TipRegistry::exempt(exempted, QStringLiteral("r"));

    // The line edits inside combo and spin are not listed on their own. The plain container is
    // searched but not listed, and nested comes last because its container was added last.
    const std::vector<QWidget*> expected = {bare, combo, spin, edit, slider, check, nested};
    EXPECT_EQ(TipRegistry::interactiveWithoutTip(&root), expected);
    EXPECT_TRUE(TipRegistry::interactiveWithoutTip(nullptr).empty());
}

TEST_F(TipRegistryTest, TableCornerButtonCountsOnlyWhileBothHeadersShow) {
    struct Case {
        const char* name;
        bool hideRows, hideColumns;
        bool listed;
    } cases[] = {
        {"both headers", false, false, true},
        {"no row header", true, false, false},
        {"no column header", false, true, false},
    };
    for (const Case& c : cases) {
        QWidget root;
        auto* table = new QTableWidget(2, 2, &root);
        // The root is never shown, so the cases differ by the explicit hidden flags of the
        // headers, not by visibility on screen.
        table->verticalHeader()->setHidden(c.hideRows);
        table->horizontalHeader()->setHidden(c.hideColumns);
        const std::vector<QWidget*> found = TipRegistry::interactiveWithoutTip(&root);
        // More than one hit would mean that other inner parts of the table are listed too.
        ASSERT_LE(found.size(), 1u) << c.name;
        EXPECT_EQ(found.size() == 1, c.listed) << c.name;
        if (c.listed) {
            EXPECT_EQ(found[0]->parent(), table) << c.name;
        }
    }
}

TEST_F(TipRegistryTest, EntriesOfDestroyedControlsDoNotPileUpAcrossRebuilds) {
    // A page rebuild destroys its controls and registers new ones.
    auto page = std::make_unique<QWidget>();
    TipRegistry::registerControl(page.get(), QStringLiteral("rebuild"));
    TipRegistry::exempt(page.get(), QStringLiteral("rebuild"));
    // Counted with one living control that has both a key and an exemption. Leftovers of earlier
    // tests may be included, hence an upper bound below instead of an exact number.
    const std::size_t after_first = TipRegistry::storedEntries();
    for (int i = 0; i < 50; ++i) {
        // The new page is built before the assignment deletes the old one, so it cannot take over
        // the old address and overwrite that entry by chance.
        page = std::make_unique<QWidget>();
        TipRegistry::registerControl(page.get(), QStringLiteral("rebuild"));
        TipRegistry::exempt(page.get(), QStringLiteral("rebuild"));
    }
    EXPECT_LE(TipRegistry::storedEntries(), after_first);
    EXPECT_TRUE(hasKey(TipRegistry::usedKeys(), "rebuild"));
    EXPECT_EQ(TipRegistry::interactiveWithoutTip(page.get()).size(), 0u);
}

}  // namespace
