/*
 * Builds a sideways scrolling row of buttons from a list of chips and lets the user reorder them
 * by dragging with Ctrl held. The order is a list of ids in m_order: load() reads it from the
 * preferences, moveDrag() changes it in memory and finishDrag() writes it back. When the order,
 * the enabled state or the Ctrl state changes, rebuild() lays the row out again from m_chips and
 * m_order. Input comes through an event filter on the whole application, which tracks Ctrl and
 * turns mouse events on chip buttons into the start, steps and end of a drag.
 */
#include "ui/desktop/zuv_module_strip.h"

#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_preferences.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace zuv {

namespace {

// Dynamic property that ties a button to its chip; chip() and the event filter read the id back
// from it.
const char kChipId[] = "zuvChipId";

// The order is kept as JSON text. Missing or malformed text parses to a null document whose array
// is empty, so the chips then stand in the caller's order; entries that are not strings are
// skipped.
QStringList readOrder(const QString& key)
{
    const QJsonDocument document = QJsonDocument::fromJson(ZuvPreferences::value(key).toString().toUtf8());
    QStringList order;
    for (const QJsonValue& value : document.array()) {
        if (value.isString())
            order.append(value.toString());
    }
    return order;
}

} // namespace

ZuvModuleStrip::ZuvModuleStrip(QList<ZuvModuleChip> chips, QString orderKey, QList<QWidget*> trailing, QWidget* parent)
    : QWidget(parent)
    , m_chips(std::move(chips))
    , m_orderKey(std::move(orderKey))
    , m_ctrlDown(ZuvKeyboardState::ctrlHeld())
{
    // Held as QPointer, so a trailing widget deleted elsewhere reads as null and rebuild() leaves
    // it out.
    for (QWidget* widget : trailing)
        m_trailing.append(widget);
    // One row that scrolls sideways when the chips need more than the strip's width: a chip keeps
    // its whole label rather than being squeezed to a fragment of it.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("zuvModuleStripRow"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowWidget = new QWidget(m_scroll);
    m_rowWidget->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_rowWidget);
    // 8 px at both ends of the list and 4 around each button: 12 to the first, 8 between two.
    m_row->setContentsMargins(12, 4, 12, 4);
    m_row->setSpacing(8);
    m_scroll->setWidget(m_rowWidget);
    outer->addWidget(m_scroll);
    // Installed on the application because Ctrl must be noticed whichever widget has the focus. It
    // comes after m_scroll and m_rowWidget are set, since the filter uses both.
    qApp->installEventFilter(this);
    load();
}

ZuvModuleStrip::~ZuvModuleStrip()
{
    qApp->removeEventFilter(this);
}

QList<ZuvModuleChip> ZuvModuleStrip::ordered(const QList<ZuvModuleChip>& chips, const QStringList& order)
{
    QList<ZuvModuleChip> unique;
    for (const ZuvModuleChip& chip : chips) {
        // A repeated id replaces the earlier chip but keeps its place, so each id appears once in
        // the result.
        const auto same = std::find_if(unique.begin(), unique.end(), [&](const ZuvModuleChip& c) { return c.id == chip.id; });
        if (same != unique.end())
            *same = chip;
        else
            unique.append(chip);
    }
    QList<ZuvModuleChip> result;
    // Each chip found is moved out of unique, so an id stored twice counts once and a stored id
    // without a chip is passed over. Chips a, b, c with the stored order c, x, a give c, a, b.
    for (const QString& id : order) {
        const auto it = std::find_if(unique.begin(), unique.end(), [&](const ZuvModuleChip& c) { return c.id == id; });
        if (it != unique.end()) {
            result.append(*it);
            unique.erase(it);
        }
    }
    result.append(unique);
    return result;
}

QStringList ZuvModuleStrip::displayOrder() const
{
    QStringList ids;
    for (const ZuvModuleChip& chip : ordered(m_chips, m_order))
        ids.append(chip.id);
    return ids;
}

QPushButton* ZuvModuleStrip::chip(const QString& id) const
{
    for (QPushButton* button : m_buttons) {
        if (button->property(kChipId).toString() == id)
            return button;
    }
    return nullptr;
}

void ZuvModuleStrip::setChipsEnabled(bool enabled)
{
    m_enabled = enabled;
    rebuild();
}

void ZuvModuleStrip::load()
{
    m_order = readOrder(m_orderKey);
    m_loaded = true;
    rebuild();
}

void ZuvModuleStrip::rebuild()
{
    // The same buttons are reused; only their order, texts and state follow the data.
    const QList<ZuvModuleChip> chips = ordered(m_chips, m_order);
    // takeAt() hands over the layout item, not the widget: deleting it leaves the button alive as
    // a child of m_rowWidget, ready to be added again.
    while (QLayoutItem* item = m_row->takeAt(0))
        delete item;
    for (int i = 0; i < chips.size(); ++i) {
        const ZuvModuleChip& chip = chips[i];
        QPushButton* button = this->chip(chip.id);
        if (!button) {
            button = new QPushButton(m_rowWidget);
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            button->setIconSize(QSize(20, 20));
            button->setObjectName(QStringLiteral("module-order:") + chip.id);
            button->setProperty(kChipId, chip.id);
            button->setToolTip(QStringLiteral("Ctrl + levi taster miša: promena redosleda"));
            const QString id = chip.id;
            // The handler is looked up by id at click time. Clicks are ignored while Ctrl is down
            // and just after a drag, so reordering does not also open a module.
            connect(button, &QPushButton::clicked, this, [this, id] {
                if (m_ctrlDown || m_suppressTap)
                    return;
                for (const ZuvModuleChip& c : std::as_const(m_chips)) {
                    if (c.id == id && c.onPressed) {
                        c.onPressed();
                        return;
                    }
                }
            });
            m_buttons.append(button);
        }
        button->setText(chip.label);
        button->setIcon(chip.icon);
        // While Ctrl is down the buttons are disabled, but they can still be dragged: the
        // application's filter sees the mouse events before the button does.
        button->setEnabled(m_enabled && chip.onPressed && !m_ctrlDown);
        if (m_dragging && *m_dragging == chip.id)
            button->setCursor(Qt::ClosedHandCursor);
        else if (m_ctrlDown)
            button->setCursor(Qt::OpenHandCursor);
        else
            button->unsetCursor();
        m_row->addWidget(button);
    }
    for (const QPointer<QWidget>& widget : std::as_const(m_trailing)) {
        if (widget) {
            widget->setParent(m_rowWidget);
            widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            m_row->addWidget(widget);
        }
    }
    // The stretch takes up the spare width, which keeps the fixed-size buttons together at the
    // left.
    m_row->addStretch(1);
}

void ZuvModuleStrip::setCtrl(bool down)
{
    // One key press can pass the filter several times on its way through the widgets; repeats of
    // the same state stop here without a rebuild.
    if (down == m_ctrlDown)
        return;
    // Letting go of Ctrl ends a drag in progress and saves its order, even if the mouse button is
    // still down.
    if (!down)
        finishDrag();
    m_ctrlDown = down;
    rebuild();
}

void ZuvModuleStrip::startDrag(const QString& id)
{
    if (!m_loaded)
        return;
    m_suppressTap = true;
    m_orderBeforeDrag = m_order;
    m_dragging = id;
    rebuild();
}

void ZuvModuleStrip::moveDrag(double globalX)
{
    if (!m_dragging)
        return;
    QStringList display = displayOrder();
    const qsizetype from = display.indexOf(*m_dragging);
    if (from < 0)
        return;
    qsizetype to = from;
    double best = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < display.size(); ++i) {
        // The target is the chip whose middle is nearest to the pointer. With middles at 60, 160
        // and 260 and the pointer at 215 the distances are 155, 55 and 45, so the dragged chip
        // goes to index 2.
        const QPushButton* button = chip(display[i]);
        if (!button || button->size().isEmpty())
            continue;
        const double middle = button->mapToGlobal(button->rect().center()).x();
        // Only a strictly nearer middle wins: the earlier chip keeps a tie.
        if (std::abs(middle - globalX) < best) {
            best = std::abs(middle - globalX);
            to = i;
        }
    }
    if (to == from)
        return;
    display.move(from, to);
    QStringList order = display;
    // Stored ids that have no chip at present are kept behind the visible ones, so their place in
    // the list is not lost altogether. Display b, c, a with the former order a, x, b gives b, c,
    // a, x.
    for (const QString& id : std::as_const(m_order)) {
        if (!order.contains(id))
            order.append(id);
    }
    m_order = order;
    rebuild();
}

void ZuvModuleStrip::finishDrag()
{
    if (!m_dragging)
        return;
    // Cleared first, so a second end of the same drag, such as the button release after Ctrl was
    // let go, finds nothing to finish.
    m_dragging.reset();
    QPointer<ZuvModuleStrip> guard(this);
    // Delayed to the next pass of the event loop, so a click that belongs to the current event is
    // still ignored.
    QTimer::singleShot(0, this, [guard] {
        if (guard)
            guard->m_suppressTap = false;
    });
    QJsonArray list;
    for (const QString& id : std::as_const(m_order))
        list.append(id);
    // Writes are synchronous here, so saves happen in the order of the drags.
    if (!ZuvPreferences::setValue(m_orderKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))))
        emit notice(QStringLiteral("Redosled aplikacija nije sačuvan: ") + QStringLiteral("Redosled nije sačuvan."));
    rebuild();
}

void ZuvModuleStrip::cancelDrag()
{
    if (!m_dragging)
        return;
    m_order = m_orderBeforeDrag;
    m_dragging.reset();
    rebuild();
}

bool ZuvModuleStrip::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        // A Ctrl drag moves chips, not the row.
        if (m_ctrlDown && (watched == m_scroll->viewport() || m_rowWidget->isAncestorOf(qobject_cast<QWidget*>(watched))))
            return true;
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        setCtrl(ZuvKeyboardState::modifiersAfter(static_cast<QKeyEvent*>(event)).testFlag(Qt::ControlModifier));
        break;
    case QEvent::MouseButtonPress: {
        auto* button = qobject_cast<QPushButton*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (button && m_buttons.contains(button) && mouse->modifiers().testFlag(Qt::ControlModifier)
            && mouse->buttons() == Qt::LeftButton) {
            // Set directly, since the mouse event may be the first sign of Ctrl if its key press
            // went to another program. startDrag() then rebuilds with the new state.
            m_ctrlDown = true;
            startDrag(button->property(kChipId).toString());
            // Consumed, so the button never goes down and cannot emit a click for this press.
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_dragging && m_buttons.contains(qobject_cast<QPushButton*>(watched))
            && mouse->modifiers().testFlag(Qt::ControlModifier) && mouse->buttons() == Qt::LeftButton) {
            moveDrag(mouse->globalPosition().x());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging && m_buttons.contains(qobject_cast<QPushButton*>(watched))) {
            finishDrag();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zuv
