// Tidy line breaks: which spaces may still break, for a given line width.
#include "ui/common/tidy_wrap.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "support/qt_app.h"

namespace vl {
namespace {

// Written with "_" for a space that may not break and "|" for a word joiner.
QString marked(const char* s) {
    QString out = QString::fromUtf8(s);
    out.replace(QLatin1Char('_'), QChar(0x00A0));
    out.replace(QLatin1Char('|'), QChar(0x2060));
    return out;
}

QString shown(const QString& s) {
    QString out = s;
    out.replace(QChar(0x00A0), QLatin1Char('_'));
    out.replace(QChar(0x2060), QLatin1Char('|'));
    return out;
}

TEST(TidyWrap, SpacesThatMayNotBreak) {
    test::ensureApp();
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    auto w = [&](const char* s) { return fm.horizontalAdvance(QString::fromUtf8(s)); };
    const char* const paragraph = "Hiệu chỉnh giúp mức pin hiển thị đúng hơn. Chỉ cần khi được gợi ý.";
    const struct {
        const char* name;
        const char* text;
        int width;
        const char* want;
    } cases[] = {
        {"each part on a line of its own", "15 nhân, 15 luồng · đang dùng 61%", w("15 nhân, 15 luồng ·") + 2,
         "15_nhân,_15_luồng · đang_dùng_61%"},
        {"a part with its number and unit", "Đã dùng 4% · còn 24,7 GB", w("còn 24,7 GB") + 2,
         "Đã_dùng_4% · còn_24,7_GB"},
        {"a long part keeps its last two words", paragraph, w(paragraph) / 3,
         "Hiệu chỉnh giúp mức pin hiển thị đúng hơn. Chỉ cần khi được gợi_ý."},
        {"numbers stay with their words inside a long part",
         "Còn trống 73 GB trên ổ này và còn nhiều chữ nữa", w("Còn trống 73 GB trên"),
         "Còn trống_73_GB trên ổ này và còn nhiều chữ_nữa"},
        {"a run wider than a line may break", "còn 24,7 GB", w("24,7"), "còn 24,7 GB"},
        {"a word with a slash stays whole", "Debian GNU/Linux 12", w("GNU/Linux 12") + 2,
         "Debian GNU/|Linux_12"},
        {"a version number stays with its name", "Debian GNU/Linux 12, cảnh báo", w("GNU/Linux 12,") + 2,
         "Debian GNU/|Linux_12, cảnh_báo"},
        {"lines are tidied one by one", "RAM 25,8 GB\nCòn trống 73 GB", w("Còn trống 73 GB") + 2,
         "RAM_25,8_GB\nCòn_trống_73_GB"},
        {"one word is left as it is", "Debian", 5, "Debian"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(tidyWrapText(QString::fromUtf8(c.text), c.width, fm)).toStdString(),
                  shown(marked(c.want)).toStdString())
            << c.name;
    }
}

// The label keeps the text it was given; only its drawing breaks tidily,
// and it is as tall as the lines it draws.
TEST(TidyWrap, LabelKeepsItsTextAndFitsItsLines) {
    test::ensureApp();
    TidyWrapLabel label(QStringLiteral("Debian GNU/Linux 12"));
    const QFontMetrics fm(label.font());
    const int width = fm.horizontalAdvance(QStringLiteral("GNU/Linux 12")) + 4;
    EXPECT_EQ(label.text(), QStringLiteral("Debian GNU/Linux 12"));
    EXPECT_TRUE(label.hasHeightForWidth());
    EXPECT_EQ(shown(label.shownText(width)), shown(marked("Debian GNU/|Linux_12")));
    // Two lines where it wraps, one where it does not.
    EXPECT_GE(label.heightForWidth(width), fm.height() + fm.lineSpacing() - 1);
    EXPECT_LT(label.heightForWidth(width), 3 * fm.lineSpacing());
    EXPECT_LT(label.heightForWidth(1000), 2 * fm.lineSpacing() - 2);

    // Rich text is QLabel's own.
    label.setText(QStringLiteral("<b>Debian</b> GNU/Linux 12"));
    EXPECT_EQ(label.heightForWidth(width), label.QLabel::heightForWidth(width));
}

}  // namespace
}  // namespace vl
