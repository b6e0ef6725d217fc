#pragma once

#include <QLabel>

namespace zuv {

// A one-line label whose text, where it is wider than its room, is drawn in a smaller size until it
// fits, never wrapped or cut (an amount in a narrow column stays whole and readable). It asks for
// no more than a few letters' width, so the layout keeps its proportions; text() stays the text.
class ZuvFitLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZuvFitLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The point size the text is drawn in now: the font's own when it fits.
    qreal shownPointSize() const;
    bool isScaled() const { return shownPointSize() < font().pointSizeF(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont fittedFont() const;
};

} // namespace zuv
