#include "ui/widgets/zuv_chip.h"

#include "ui/widgets/zuv_icon.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <optional>

namespace zuv {

namespace {

constexpr int kPaddingX = 14;
constexpr int kPaddingY = 5;
constexpr int kIconGap = 6;
constexpr int kIconSize = 18;

} // namespace

ZuvChip::ZuvChip(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setCheckable(true);
    // Enter on a focused chip toggles it; it never becomes the dialog's default button.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setIconSize(QSize(kIconSize, kIconSize));
    setAttribute(Qt::WA_Hover);
}

ZuvChip::ZuvChip(ZuvIcon icon, const QString& text, QWidget* parent)
    : ZuvChip(text, parent)
{
    setIcon(zuvIcon(icon));
}

void ZuvChip::makeChoice(const QList<ZuvChip*>& chips)
{
    // A chip of the choice may go before the others do.
    QList<QPointer<ZuvChip>> members;
    for (ZuvChip* chip : chips)
        members.append(chip);
    for (ZuvChip* chip : chips) {
        connect(chip, &ZuvChip::toggled, chip, [chip, members](bool on) {
            if (!on)
                return;
            for (const QPointer<ZuvChip>& other : members)
                if (other && other != chip)
                    other->setChecked(false);
        });
        connect(chip, &ZuvChip::clicked, chip, [chip](bool on) {
            if (!on)
                chip->setChecked(true);
        });
    }
}

QSize ZuvChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A few pixels beyond the advance: the advance is rounded, and a label exactly as wide may be cut.
    int width = metrics.horizontalAdvance(text()) + 2 * kPaddingX + 4;
    if (!icon().isNull())
        width += iconSize().width() + kIconGap;
    const int height = std::max(metrics.height(), icon().isNull() ? 0 : iconSize().height()) + 2 * kPaddingY + 2;
    return {std::max(width, height), height};
}

QSize ZuvChip::minimumSizeHint() const
{
    return sizeHint();
}

void ZuvChip::keyPressEvent(QKeyEvent* event)
{
    if (!event->modifiers().testFlag(Qt::ControlModifier) && !event->modifiers().testFlag(Qt::AltModifier)
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ZuvChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool on = isChecked() || isDown();
    const bool enabled = isEnabled();
    const QColor selected = pal.color(QPalette::Active, QPalette::Highlight);
    QColor fill = on ? selected : pal.color(QPalette::Base);
    QColor border = on ? selected : pal.color(QPalette::Mid);
    // Off, the label stands on the window's ground, so it takes the text colour made for that ground.
    QColor text = on ? pal.color(QPalette::Active, QPalette::HighlightedText) : pal.color(QPalette::Active, QPalette::Text);
    if (!on && enabled && underMouse())
        fill = QColor::fromRgbF(selected.redF(), selected.greenF(), selected.blueF(), 0.12f);
    if (!enabled) {
        fill = on ? pal.color(QPalette::Disabled, QPalette::Mid) : pal.color(QPalette::Base);
        border = pal.color(QPalette::Disabled, QPalette::Mid);
        text = pal.color(QPalette::Disabled, QPalette::Text);
    }
    const QRectF pill = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = pill.height() / 2;
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
    // The keys' place: a ring in the selection colour's dark shade, on the chip's edge.
    if (hasFocus() && enabled) {
        painter.setPen(QPen(selected.darker(160), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill, radius, radius);
    }

    const QFontMetrics metrics(font());
    QIcon shown = icon();
    const int iconRoom = shown.isNull() ? 0 : iconSize().width() + kIconGap;
    // A glyph of the set is drawn in the label's colour, on the filled ground too.
    if (const std::optional<ZuvIcon> glyph = zuvIconGlyph(shown))
        shown = zuvIcon(*glyph, text, text);
    const QString label = metrics.elidedText(this->text(), Qt::ElideRight, width() - 2 * kPaddingX + 2 - iconRoom);
    const int contentWidth = metrics.horizontalAdvance(label) + iconRoom;
    int x = std::max(kPaddingX, (width() - contentWidth) / 2);
    if (!shown.isNull()) {
        const QRect iconAt(QPoint(x, (height() - iconSize().height()) / 2), iconSize());
        shown.paint(&painter, iconAt, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        x += iconSize().width() + kIconGap;
    }
    painter.setPen(text);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace zuv
