/*
 * Works out dialog sizes from a rule, a wanted size and the window and screen at hand, and builds
 * scroll areas that keep to them. zuvDialogSizeFor does the arithmetic and zuvDialogSize supplies
 * the real measurements. CappedScrollArea goes through them whenever its size hint is asked, and
 * zuvFitDialogColumn uses such an area to make the middle rows of a finished dialog scroll. The
 * responsive functions shrink a size on mobile platforms only.
 */
#include "ui/desktop/zuv_dialog_size.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QWidget>

#include <algorithm>

namespace zuv {

bool zuvIsMobileDialogPlatform()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

// On a 360 wide mobile screen a width of 400 becomes 288, while 250 stays. Below 72 the space
// counts as 0, never as negative.
double responsiveDialogWidthFor(bool mobile, double screenWidth, double width)
{
    return mobile ? std::min(width, std::max(0.0, screenWidth - 72)) : width;
}

// The floor of 120 applies to the space, not to the result: on a 640 high screen 500 becomes 470,
// but a wanted 100 stays 100.
double responsiveDialogHeightFor(bool mobile, double screenHeight, double height)
{
    return mobile ? std::min(height, std::max(120.0, screenHeight - 170)) : height;
}

namespace {
QSize screenOf(const QWidget* context)
{
    const QScreen* screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(800, 600);
}
} // namespace

double responsiveDialogWidth(const QWidget* context, double width)
{
    return responsiveDialogWidthFor(zuvIsMobileDialogPlatform(), screenOf(context).width(), width);
}

double responsiveDialogHeight(const QWidget* context, double height)
{
    return responsiveDialogHeightFor(zuvIsMobileDialogPlatform(), screenOf(context).height(), height);
}

// Zero switches a limit off. The minimums come after the caps and so win over them. With a window
// 1000 wide, a margin of 80 and maxWidth 600, the width goes from 920 to 600; on a screen 800 high
// with a share of 0.5, a wanted height of 700 becomes 400.
QSizeF zuvDialogSizeFor(const ZuvDialogSizeRule& rule, const QSizeF& wanted, const QSizeF& window, const QSizeF& screen)
{
    // With a margin set the wanted width plays no part: the width follows the window.
    double width = rule.widthMargin > 0 ? window.width() - rule.widthMargin : wanted.width();
    if (rule.maxWidth > 0)
        width = std::min(width, rule.maxWidth);
    width = std::max(width, rule.minWidth);
    double height = wanted.height();
    if (rule.heightShare > 0)
        height = std::min(height, screen.height() * rule.heightShare);
    if (rule.maxHeight > 0)
        height = std::min(height, rule.maxHeight);
    height = std::max(height, rule.minHeight);
    // A window narrower than its margin would give a negative width; the result is at least 1 by
    // 1.
    return {std::max(width, 1.0), std::max(height, 1.0)};
}

QSizeF zuvDialogSize(const QWidget* context, const ZuvDialogSizeRule& rule, const QSizeF& wanted)
{
    const QWidget* window = context ? context->window() : nullptr;
    const QSize screen = screenOf(context);
    const QSizeF windowSize = window ? QSizeF(window->size()) : QSizeF(screen);
    return zuvDialogSizeFor(rule, wanted, windowSize, QSizeF(screen));
}

void zuvApplyDialogSize(QWidget* dialog, const ZuvDialogSizeRule& rule, const QSizeF& wanted)
{
    // Measured over the parent, because a top-level dialog is its own window and would otherwise
    // be sized by itself.
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget() : dialog;
    const QSize size = zuvDialogSize(over, rule, wanted).toSize();
    dialog->setMinimumSize(int(rule.minWidth), int(rule.minHeight));
    // The height is locked to the result only when the rule caps it; otherwise the dialog may
    // still be made taller.
    if (rule.maxHeight > 0 || rule.heightShare > 0)
        dialog->setMaximumHeight(size.height());
    dialog->resize(size);
}

namespace {

// Asks the rule for its size each time the layout asks, so that a content that grows (an error line
// shown) grows the area until the cap, and the cap is that of the screen the dialog stands on.
class CappedScrollArea : public QScrollArea
{
public:
    CappedScrollArea(const ZuvDialogSizeRule& rule, const QSizeF& wanted, QWidget* parent)
        : QScrollArea(parent)
        , m_rule(rule)
        , m_wanted(wanted)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The size follows the window it opens over: a window made wider or narrower asks anew.
        if (watched == m_window && event->type() == QEvent::Resize)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

    QSize sizeHint() const override
    {
        QSizeF wanted = m_wanted;
        // An empty wanted size means that the content decides. Its hint is kept within its own
        // minimum and maximum, and the bar's width is added so that a vertical bar takes no room
        // from the content.
        if (wanted.isEmpty() && widget()) {
            const QWidget* content = widget();
            const QSize hint = content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
            const int bar = verticalScrollBar()->sizeHint().width();
            const int height = content->hasHeightForWidth() ? std::max(hint.height(), content->heightForWidth(hint.width())) : hint.height();
            wanted = QSizeF(hint.width() + bar, height);
        }
        return zuvDialogSize(this, m_rule, wanted).toSize();
    }
    // Far below the hint, so that a layout short of space can squeeze the area and let it scroll:
    // a hint of 500 by 300 still allows 80 by 24.
    QSize minimumSizeHint() const override
    {
        const QSize hint = sizeHint();
        return {std::min(hint.width(), 80), std::min(hint.height(), 24)};
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        // The window is certain only once the area is shown. If the area has moved to another
        // window since, the filter moves along, and the QPointer covers an old window already
        // destroyed.
        if (m_window != window()) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window();
            m_window->installEventFilter(this);
            updateGeometry();
        }
    }

private:
    ZuvDialogSizeRule m_rule;
    QSizeF m_wanted;
    QPointer<QWidget> m_window;
};

} // namespace

QScrollArea* zuvCappedScrollingContent(QWidget* content, const ZuvDialogSizeRule& rule, const QSizeF& wanted, bool barAlwaysShown,
                                       QWidget* parent)
{
    auto* area = new CappedScrollArea(rule, wanted, parent);
    area->setObjectName(QStringLiteral("zuvScrollingContent"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(barAlwaysShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    if (content)
        area->setWidget(content);
    return area;
}

void zuvFitDialogColumn(QWidget* dialog, const QSizeF& size, const ZuvDialogColumnFit& fit)
{
    // The surface keeps 40 pixels free on either side of a dialog.
    constexpr double kWindowMargin = 80;
    auto* column = qobject_cast<QBoxLayout*>(dialog->layout());
    if (!column || fit.keptFirst + fit.keptLast >= column->count())
        return; // nothing between the kept rows: the dialog keeps its column as built
    const int spacing = std::max(0, column->spacing());
    // With 5 items, one kept first and one kept last, last is 4 and items 1 to 3 move into the
    // body.
    const int last = column->count() - fit.keptLast;
    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(spacing);
    for (int i = fit.keptFirst; i < last; ++i) {
        // Each take shifts the rest down, so the index stays at keptFirst. The stretch is read
        // before the take, which discards it.
        const int stretch = column->stretch(fit.keptFirst);
        QLayoutItem* item = column->takeAt(fit.keptFirst);
        if (QWidget* w = item->widget()) {
            // The item merely wraps the widget, so deleting it leaves the widget alive.
            delete item;
            inner->addWidget(w, stretch);
        } else if (QLayout* l = item->layout()) {
            // addLayout refuses a layout that still has a parent.
            l->setParent(nullptr);
            inner->addLayout(l, stretch);
        } else {
            inner->addItem(item);
            inner->setStretch(inner->count() - 1, stretch);
        }
    }

    // What the kept rows, margins and frame add to the area, measured with an area of a known size.
    constexpr QSize kProbe(2000, 100); // wider than any kept row
    QScrollArea* probe = zuvCappedScrollingContent(body, {}, QSizeF(kProbe), false, dialog);
    column->insertWidget(fit.keptFirst, probe, 1);
    // If the dialog asks for 2040 by 220 around the 2000 by 100 probe, the kept parts add 40 by
    // 120.
    const QSize kept = dialog->sizeHint() - kProbe;
    column->removeWidget(probe);
    // A scroll area deletes its widget with itself, so the body is taken out before the probe
    // goes.
    probe->takeWidget();
    delete probe;

    // Unless size already describes the rows alone, the kept parts come off: 600 by 400 less 40 by
    // 120 leaves 560 by 280.
    const QSizeF wanted = fit.sizeIsRows ? size : QSizeF(size.width() - kept.width(), std::max(1.0, size.height() - kept.height()));
    // With 40 kept, the margin is 120: a window 640 wide gives the area 520, and one 1000 wide
    // gives the full 560.
    const ZuvDialogSizeRule rule{.widthMargin = kWindowMargin + kept.width(), .maxWidth = wanted.width()};
    QScrollArea* area = zuvCappedScrollingContent(body, rule, wanted, false, dialog);
    // Tab stops at the controls inside, which the area scrolls into sight, not at the area itself.
    area->setFocusPolicy(Qt::NoFocus);
    if (fit.sideways)
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->insertWidget(fit.keptFirst, area, 1);
}

QScrollArea* zuvScrollingContent(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("zuvScrollingContent"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (content)
        area->setWidget(content);
    return area;
}

// Fixes the height to what the content needs at the current width, up to the maximum: a need of
// 300 under a maximum of 200 gives 200. Call it again when the width or content changes.
void zuvFitScrollingHeight(QScrollArea* area, int maximumHeight)
{
    QWidget* content = area->widget();
    if (!content)
        return;
    const int frame = 2 * area->frameWidth();
    const int width = std::max(1, area->width() - frame);
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // The inner max keeps the upper bound at 1 or more, as std::clamp requires bounds in order.
    area->setFixedHeight(std::clamp(wanted + frame, 1, std::max(1, maximumHeight)));
}

} // namespace zuv
