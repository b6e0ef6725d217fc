#pragma once

#include <QLabel>

class QPainter;

namespace zuv {

// A label that cuts its text with an ellipsis where its room ends, instead of asking for the whole
// text's width: one line by default, or wrapped at words into at most setMaximumLines(n) lines, the
// last of them cut. text() stays the whole text and the tooltip shows it while it is cut.
class ZuvElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZuvElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // At most this many lines (1 or more); more than one wraps at words and grows with its width.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }

    // Hides QLabel's slot so the tooltip and the height follow a new text.
    void setText(const QString& text);

    // The text as it is drawn now, its lines joined by line feeds.
    QString shownText() const;
    bool isCut() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines drawn within `width`: at most m_maximumLines, the last one elided when text is left.
    QStringList linesFor(int width, bool* cut = nullptr) const;
    void updateToolTip();
    // Marks the part of the one drawn line that the user has selected (a selectable label).
    void paintSelection(QPainter& painter, const QString& shown, int flags) const;

    int m_maximumLines = 1;
};

// The lines `text` takes in `font` within `width`: wrapped at words into at most `maximumLines`
// lines, the last of them cut with an ellipsis; `cut` tells whether anything was left out. What a
// ZuvElidedLabel draws, for a widget that paints its text itself.
QStringList zuvElidedLines(const QString& text, const QFont& font, int width, int maximumLines, bool* cut = nullptr);

} // namespace zuv
