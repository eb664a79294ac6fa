#include "ui/common/tidy_wrap.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>  // Qt::mightBeRichText

#include <algorithm>
#include <climits>
#include <vector>

namespace vl {
namespace {

const QChar kNoBreak(0x00A0);
const QChar kWordJoiner(0x2060);

bool isNumber(const QString& token) {
    static const QRegularExpression re(QStringLiteral("^[+\\-\u2212]?\\d[\\d.,]*%?[,;:.)]?$"));
    return re.match(token).hasMatch();
}

// A number and the unit or counted word after it ("21,8 GB", "30 phút",
// "15 cores", "45 °C").
bool numberAndUnit(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && a.back().isDigit() &&
           (b.front().isLetter() || b.front() == QChar(0x00B0));
}

// A word and the number it ends with ("dùng 61%", "Linux 12,").
bool wordAndNumber(const QString& a, const QString& b) {
    return !a.isEmpty() && a.back().isLetter() && isNumber(b);
}

// A slash inside a word ("GNU/Linux") is where a line may otherwise break;
// a word joiner after it keeps the word whole where it fits.
QString joinSlashes(const QString& token, int width, const QFontMetrics& fm) {
    const int slash = token.indexOf(QLatin1Char('/'), 1);
    if (slash < 0 || slash + 1 >= token.size() || fm.horizontalAdvance(token) > width) return token;
    QString out;
    for (int i = 0; i < token.size(); ++i) {
        out += token[i];
        if (token[i] == QLatin1Char('/') && i > 0 && i + 1 < token.size()) out += kWordJoiner;
    }
    return out;
}

// One part between separators: whole on one line where it fits (its
// separator then ends that line or starts the next); else numbers kept with
// their words and the last two words together, each run only where it fits.
QString tidyPart(const QString& part, int width, const QFontMetrics& fm) {
    const QStringList tokens = part.split(QLatin1Char(' '));
    const int bonds = tokens.size() - 1;
    std::vector<bool> glue(static_cast<size_t>(std::max(bonds, 0)), false);
    if (bonds > 0) {
        if (fm.horizontalAdvance(part) <= width) {
            std::fill(glue.begin(), glue.end(), true);
        } else {
            for (int i = 0; i < bonds; ++i) {
                glue[size_t(i)] = numberAndUnit(tokens[i], tokens[i + 1]) ||
                                  wordAndNumber(tokens[i], tokens[i + 1]);
            }
            glue.back() = true;
            // A run wider than a line would be cut: it breaks as before.
            for (int a = 0; a <= bonds;) {
                int b = a;
                while (b < bonds && glue[size_t(b)]) ++b;
                if (b > a && fm.horizontalAdvance(tokens.mid(a, b - a + 1).join(QLatin1Char(' '))) > width)
                    std::fill(glue.begin() + a, glue.begin() + b, false);
                a = b + 1;
            }
        }
    }
    QString out = joinSlashes(tokens[0], width, fm);
    for (int i = 0; i < bonds; ++i) {
        out += glue[size_t(i)] ? kNoBreak : QChar(QLatin1Char(' '));
        out += joinSlashes(tokens[i + 1], width, fm);
    }
    return out;
}

}  // namespace

QString tidyWrapText(const QString& text, int width, const QFontMetrics& fm) {
    const QString sep = QString::fromUtf8(" \xC2\xB7 ");
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList parts = line.split(sep);
        for (QString& part : parts) part = tidyPart(part, width, fm);
        line = parts.join(sep);
    }
    return lines.join(QLatin1Char('\n'));
}

TidyWrapLabel::TidyWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

bool TidyWrapLabel::tidy() const {
    if (!wordWrap() || !pixmap(Qt::ReturnByValue).isNull()) return false;
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                  Qt::TextEditable))
        return false;
    const Qt::TextFormat f = textFormat();
    return f == Qt::PlainText || (f == Qt::AutoText && !Qt::mightBeRichText(text()));
}

int TidyWrapLabel::textFlags() const {
    return int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextWordWrap;
}

int TidyWrapLabel::textWidth(int width) const {
    const QMargins m = contentsMargins();
    return width - m.left() - m.right() - 2 * margin();
}

QString TidyWrapLabel::shownText(int width) const {
    if (cacheWidth_ != width || cacheSource_ != text() || cacheFont_ != font()) {
        cacheSource_ = text();
        cacheWidth_ = width;
        cacheFont_ = font();
        cacheShown_ = tidyWrapText(cacheSource_, width, fontMetrics());
    }
    return cacheShown_;
}

int TidyWrapLabel::heightForWidth(int width) const {
    if (!tidy()) return QLabel::heightForWidth(width);
    const int w = std::max(1, textWidth(width));
    const QMargins m = contentsMargins();
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, w, INT_MAX / 4), textFlags(), shownText(w));
    return r.height() + m.top() + m.bottom() + 2 * margin();
}

QSize TidyWrapLabel::sizeHint() const {
    const QSize base = QLabel::sizeHint();
    if (!tidy()) return base;
    return QSize(base.width(), heightForWidth(base.width()));
}

void TidyWrapLabel::paintEvent(QPaintEvent* e) {
    if (!tidy()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, r, textFlags(), palette(), isEnabled(), shownText(r.width()),
                          foregroundRole());
}

}  // namespace vl
