#pragma once
// Word wrapping that reads well in a narrow card: a number never ends a line
// apart from the word or unit after it ("21,8 GB", "15 cores"), a part
// between " · " separators stays on one line wherever it fits, and a longer
// one keeps its last two words together, so no line holds a lone word.
// Only the line breaks change; the text is the same.

#include <QFontMetrics>
#include <QLabel>
#include <QString>

namespace vl {

// `text` with the spaces that must not break turned into no-break spaces,
// for lines at most `width` pixels wide in `fm`'s font.
QString tidyWrapText(const QString& text, int width, const QFontMetrics& fm);

// A word-wrapped label that breaks its plain text as tidyWrapText says.
// text() is what was set; only the drawing and the height follow the tidy
// breaks. Rich or selectable text is left to QLabel.
class TidyWrapLabel : public QLabel {
public:
    explicit TidyWrapLabel(const QString& text = QString(), QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The text as it is drawn at a contents width of `width` pixels.
    QString shownText(int width) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool tidy() const;
    int textFlags() const;
    // Room left for the text in a label `width` pixels wide.
    int textWidth(int width) const;

    // The last text worked out, for the width and font it was worked out for.
    mutable QString cacheSource_;
    mutable QString cacheShown_;
    mutable int cacheWidth_ = -1;
    mutable QFont cacheFont_;
};

}  // namespace vl
