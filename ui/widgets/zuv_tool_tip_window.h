#pragma once

#include <QImage>
#include <QList>
#include <QTextDocument>
#include <QWidget>

namespace zuv {

// The program's tooltip as it shows: a light blue rounded box with a thin border and a soft shadow
// around it, its text at a line height of 1.35 times the font's size, wrapped at a width. A window
// of its own (frameless, translucent, on top, never taking the focus or the pointer), since Qt's
// tooltip label can have neither the shadow nor the line height without changing its text.
// ZuvToolTips shows, places and hides it.
class ZuvToolTipWindow : public QWidget
{
    Q_OBJECT

public:
    // Room around the box that the shadow fades out in.
    static constexpr int kShadowMargin = 8;
    static constexpr int kFontPixelSize = 13;
    static constexpr double kLineHeight = 1.35;
    static constexpr int kCornerRadius = 10;

    // `parent` is the window the tooltip explains (none: a window of its own); the tooltip stands
    // above it and goes with it.
    explicit ZuvToolTipWindow(QWidget* parent = nullptr);

    // Lays the text out (rich text where Qt's tooltips would take it so) with the box at most
    // `maxWidth` wide, and sizes the window to the box and its shadow.
    void setTip(const QString& text, int maxWidth);
    QString text() const { return m_text; }
    // The box without its shadow, in the window's coordinates.
    QRect boxRect() const;
    // How far apart the text's lines stand.
    double linePitch() const;
    // The top of every laid-out line, in the window's coordinates.
    QList<double> lineTops() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut(int maxWidth);
    void makeShadow();

    QString m_text;
    QTextDocument m_document;
    QImage m_shadow;
};

} // namespace zuv
