#include "ui/desktop/zuv_resizable_dialog.h"

#include "platform/app_error.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zuv {

namespace {

constexpr double kBarHeight = 24;
constexpr double kInset = 12;
constexpr int kEdge = 8;
// The alert's padding above and below its title, content and actions, the room between them and
// the title's size against the body text.
constexpr int kAlertPadTop = 16;
constexpr int kAlertPadBottom = 12;
constexpr int kAlertSpacing = 16;
constexpr double kAlertTitleScale = 1.35;

QFont alertTitleFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * kAlertTitleScale);
    return font;
}

struct EdgeSpec
{
    const char* name;
    int sx;
    int sy;
    Qt::CursorShape cursor;
};

const EdgeSpec kEdges[] = {
    {"left", -1, 0, Qt::SizeHorCursor},      {"right", 1, 0, Qt::SizeHorCursor},
    {"top", 0, -1, Qt::SizeVerCursor},       {"bottom", 0, 1, Qt::SizeVerCursor},
    {"top-left", -1, -1, Qt::SizeFDiagCursor}, {"top-right", 1, -1, Qt::SizeBDiagCursor},
    {"bottom-left", -1, 1, Qt::SizeBDiagCursor}, {"bottom-right", 1, 1, Qt::SizeFDiagCursor},
};

} // namespace

ZuvResizableDialog::ZuvResizableDialog(ZuvDialogSurface* surface, const ZuvResizableDialogConfig& config,
                                       const std::function<QWidget*(QWidget* parent)>& builder)
    : QWidget(surface)
    , m_config(config)
    , m_surface(surface)
    , m_hasParent(surface && surface->hasParent())
    , m_size(config.initialSize)
    , m_previousFocus(QApplication::focusWidget())
{
    setProperty("zuvFillsArea", true);
    setProperty("zuvHelpTopic", config.geometryId);
    ZuvKeyboardState::ensureInstalled();

    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("zuvResizableBox"));
    m_box->setProperty("zuvDialogCard", true);
    m_box->setStyleSheet(QStringLiteral("#zuvResizableBox { background: #fdfcff; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* scope = new ZuvDialogScope(this);
    QPointer<ZuvResizableDialog> guard(this);
    // The back button's Ctrl+click tells the user when the size could not be stored.
    scope->rememberGeometry = [guard] {
        if (guard && !guard->save())
            throw AppError(QStringLiteral("Podešavanje nije sačuvano."));
    };
    scope->move = [guard](const QPointF& delta) {
        if (guard)
            guard->moveBy(delta);
    };

    if (config.scrollContent) {
        QScrollArea* area = zuvScrollingContent(nullptr, m_box);
        // The content's own controls take the keys; the scrolling frame is no stop of its own, so
        // the focus given back after a window over the dialog closes lands on one of them.
        area->setFocusPolicy(Qt::NoFocus);
        m_content = builder(area);
        area->setWidget(m_content);
        // The box's own ground shows through: the scroll area would fill the content with the
        // window colour.
        m_content->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        column->addWidget(area, 1);
    } else {
        m_content = builder(m_box);
        column->addWidget(m_content, 1);
        // A content that does not grow stands at the top; the grip bar stays at the bottom.
        column->addStretch(0);
    }

    m_bar = new QWidget(m_box);
    m_bar->setFixedHeight(int(kBarHeight));
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    auto* moveHandle = new ZuvDragHandle(Qt::SizeAllCursor, m_bar);
    moveHandle->setObjectName(QStringLiteral("zuv-dialog-move-handle"));
    moveHandle->setToolTip(QStringLiteral("Pomeri dijalog"));
    moveHandle->setFixedSize(32, 24);
    moveHandle->setIcon(ZuvIcon::OpenWith, 15);
    connect(moveHandle, &ZuvDragHandle::dragged, this, &ZuvResizableDialog::moveBy);
    row->addWidget(moveHandle);
    // One line of size-11 type (of the program's 14), cut with an ellipsis where the grip begins.
    m_hint = new ZuvElidedLabel(geometryHint(), m_bar);
    m_hint->setObjectName(QStringLiteral("zuvGeometryHint"));
    zuvSetDesignFont(m_hint, 11);
    m_hint->setVisible(config.showGeometryHint);
    row->addWidget(m_hint, 1);
    if (!config.showGeometryHint)
        row->addStretch(1);
    auto* grip = new ZuvDragHandle(Qt::SizeFDiagCursor, m_bar);
    grip->setObjectName(QStringLiteral("zuv-dialog-resize"));
    grip->setToolTip(QStringLiteral("Promeni veličinu dijaloga"));
    grip->setFixedSize(36, 24);
    grip->setIcon(ZuvIcon::OpenInFull, 20);
    connect(grip, &ZuvDragHandle::dragged, this, &ZuvResizableDialog::resizeByGrip);
    if (config.closeButton) {
        auto* close = new QToolButton(m_bar);
        close->setObjectName(QStringLiteral("zuv-dialog-close"));
        close->setText(QStringLiteral("Zatvori"));
        close->setToolTip(QStringLiteral("Zatvori (Esc)"));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::TabFocus);
        connect(close, &QToolButton::clicked, this, [this] {
            if (m_surface)
                m_surface->requestClose();
        });
        row->addWidget(close);
    }
    row->addWidget(grip);
    column->addWidget(m_bar);

    if (config.edgeResize) {
        for (const EdgeSpec& edge : kEdges) {
            auto* handle = new ZuvDragHandle(edge.cursor, m_box);
            handle->setObjectName(QStringLiteral("zuv-dialog-edge-") + QLatin1String(edge.name));
            const int sx = edge.sx;
            const int sy = edge.sy;
            connect(handle, &ZuvDragHandle::dragged, this,
                    [this, sx, sy](const QPointF& delta) { resizeByEdge(sx, sy, delta); });
        }
    }

    // The remembered geometry applies once, before the user has touched the dialog.
    if (const auto stored = TableWindowPreferences::loadSize(config.session, config.geometryId,
                                                             config.legacyWidthKey, config.legacyHeightKey)) {
        m_size = *stored;
        m_sizeFromStore = true;
    }
    if (!m_hasParent) {
        if (const auto offset = TableWindowPreferences::loadDialogOffset(config.session, config.geometryId))
            m_requestedOffset = *offset;
    }

    qApp->installEventFilter(this);
    if (surface) {
        connect(surface, &ZuvDialogSurface::aboutToClose, this, &ZuvResizableDialog::saveAfterClose);
        // A surface that has answered may be in its destructor: input is no longer watched, and the
        // filter never asks a half-destroyed surface whether it is current.
        connect(surface, &ZuvDialogSurface::finished, this, [this] {
            qApp->removeEventFilter(this);
            m_surface = nullptr;
        });
    }
    relayout();
}

ZuvResizableDialog::~ZuvResizableDialog()
{
    qApp->removeEventFilter(this);
    // Focus goes back after the frame to what had it when the dialog opened, if it is still there,
    // but only when the dialog leaves it nowhere: a surface that answered may already have given it
    // back, and the user may have moved on from there before this frame (a later restore would pull
    // the focus back from the field Enter just reached).
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this && !isAncestorOf(focused) && focused->isVisible())
        return;
    QPointer<QWidget> previous = m_previousFocus;
    QTimer::singleShot(0, qApp, [previous] {
        QWidget* now = QApplication::focusWidget();
        const bool nowhere = !now || !now->isVisible() || (previous && now == previous->window());
        if (previous && previous->isVisible() && nowhere)
            previous->setFocus(Qt::OtherFocusReason);
    });
}

QString ZuvResizableDialog::geometryHint() const
{
    return m_hasParent ? QStringLiteral("Ctrl + izlaz: zapamti veličinu")
                       : QStringLiteral("Ctrl + izlaz: zapamti veličinu i položaj");
}

QSizeF ZuvResizableDialog::available() const
{
    return {std::max(1.0, double(width())), std::max(1.0, double(height()))};
}

QPointF ZuvResizableDialog::fitOffset(const QPointF& offset, const QSizeF& box, const QSizeF& area) const
{
    const double maxX = std::max((area.width() - box.width()) / 2 - kInset, 0.0);
    const double maxY = std::max((area.height() - box.height()) / 2 - kInset, 0.0);
    return {std::clamp(offset.x(), -maxX, maxX), std::clamp(offset.y(), -maxY, maxY)};
}

void ZuvResizableDialog::relayout()
{
    const QSizeF area = available();
    const QSizeF limit(std::max(area.width() - 2 * kInset, 1.0), std::max(area.height() - 2 * kInset, 1.0));
    QSizeF wanted = m_size;
    if (m_config.sizeRule) {
        const QSize screen = this->screen() ? this->screen()->size() : QSize(1920, 1080);
        const QSizeF ruled = zuvDialogSizeFor(*m_config.sizeRule, m_size, area, QSizeF(screen));
        // The window's width rule holds until a size of the user's own replaces it; the cap always.
        if (!m_sizeFromStore && !m_sizedByUser)
            wanted.setWidth(ruled.width());
        wanted.setHeight(std::min(wanted.height(), ruled.height()));
    }
    const QSizeF box = TableWindowPreferences::fit(wanted, limit, m_config.minimumSize);
    m_laidOut = box;
    m_offsetInUse = fitOffset(m_requestedOffset, box, area);
    const QPointF centre(area.width() / 2 + m_offsetInUse.x(), area.height() / 2 + m_offsetInUse.y());
    m_box->setGeometry(QRectF(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height())
                           .toRect());
    const int w = m_box->width();
    const int h = m_box->height();
    for (auto* handle : m_box->findChildren<ZuvDragHandle*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString name = handle->objectName().mid(QStringLiteral("zuv-dialog-edge-").size());
        QRect r;
        if (name == QLatin1String("left")) r = QRect(0, 0, kEdge, h);
        else if (name == QLatin1String("right")) r = QRect(w - kEdge, 0, kEdge, h);
        else if (name == QLatin1String("top")) r = QRect(0, 0, w, kEdge);
        else if (name == QLatin1String("bottom")) r = QRect(0, h - kEdge, w, kEdge);
        else if (name == QLatin1String("top-left")) r = QRect(0, 0, kEdge, kEdge);
        else if (name == QLatin1String("top-right")) r = QRect(w - kEdge, 0, kEdge, kEdge);
        else if (name == QLatin1String("bottom-left")) r = QRect(0, h - kEdge, kEdge, kEdge);
        else r = QRect(w - kEdge, h - kEdge, kEdge, kEdge);
        handle->setGeometry(r);
        handle->raise();
    }
}

void ZuvResizableDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ZuvResizableDialog::moveBy(const QPointF& delta)
{
    m_changedByUser = true;
    m_requestedOffset = m_offsetInUse + delta;
    m_offsetInUse = m_requestedOffset;
    relayout();
}

void ZuvResizableDialog::resizeByGrip(const QPointF& delta)
{
    m_changedByUser = true;
    m_sizedByUser = true;
    const QSizeF area = available();
    const QSizeF limit(std::max(area.width() - 2 * kInset, 1.0), std::max(area.height() - 2 * kInset, 1.0));
    const QSizeF last = m_laidOut.value_or(m_size);
    m_size = TableWindowPreferences::fit(QSizeF(last.width() + 2 * delta.x(), last.height() + 2 * delta.y()), limit,
                                         m_config.minimumSize);
    relayout();
}

void ZuvResizableDialog::resizeByEdge(int sx, int sy, const QPointF& delta)
{
    m_changedByUser = true;
    m_sizedByUser = true;
    const QSizeF last = m_laidOut.value_or(m_size);
    const QSizeF next = TableWindowPreferences::fit(QSizeF(last.width() + delta.x() * sx, last.height() + delta.y() * sy),
                                                    available(), m_config.minimumSize);
    m_requestedOffset = m_offsetInUse
                        + QPointF(sx * (next.width() - last.width()) / 2, sy * (next.height() - last.height()) / 2);
    m_offsetInUse = m_requestedOffset;
    m_size = next;
    relayout();
}

void ZuvResizableDialog::setInitialFocus(QWidget* widget)
{
    zuvSetInitialFocus(widget);
}

bool ZuvResizableDialog::save()
{
    if (!m_resetAtLastInput && !TableWindowPreferences::resetRequested()) {
        const QSizeF size = m_laidOut.value_or(m_size);
        bool stored = TableWindowPreferences::saveSize(m_config.session, m_config.geometryId, size);
        if (!m_hasParent)
            stored = TableWindowPreferences::saveDialogOffset(m_config.session, m_config.geometryId, m_offsetInUse) && stored;
        return stored;
    }
    return TableWindowPreferences::clear(m_config.session, m_config.geometryId,
                                         {m_config.legacyWidthKey, m_config.legacyHeightKey});
}

void ZuvResizableDialog::saveAfterClose()
{
    if (!m_ctrlAtLastInput)
        return;
    // The close goes on whatever happens here; the user is not told.
    if (!save())
        qDebug().noquote() << QStringLiteral("Dialog geometry save failed: ") + QStringLiteral("Podešavanje nije sačuvano.");
}

void ZuvResizableDialog::recordInput(Qt::KeyboardModifiers held)
{
    m_ctrlAtLastInput = held.testFlag(Qt::ControlModifier);
    m_resetAtLastInput = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
}

bool ZuvResizableDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool current = !m_surface || m_surface->isCurrent();
    if (current && isVisible()) {
        if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            recordInput(ZuvKeyboardState::modifiersAfter(static_cast<QInputEvent*>(event)));
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (widget == this || isAncestorOf(widget)))
                recordInput(static_cast<QInputEvent*>(event)->modifiers());
        }
    }
    return false;
}

QSizeF zuvAlertFrameAllowance(bool actionsRow)
{
    if (actionsRow)
        return {40, 164};
    // The bar, the paddings and the title with the room under it: no band for actions never added.
    const int title = QFontMetrics(alertTitleFont(QApplication::font("QLabel"))).height();
    return {40, kBarHeight + kAlertPadTop + title + kAlertSpacing + kAlertPadBottom};
}

ZuvResizableAlertDialog::ZuvResizableAlertDialog(ZuvDialogSurface* surface, const ZuvResizableAlertConfig& config,
                                                 QWidget* content)
    : ZuvResizableDialog(
          surface,
          [&] {
              ZuvResizableDialogConfig frame;
              frame.session = config.session;
              frame.geometryId = config.geometryId;
              frame.minimumSize = config.minimumSize;
              frame.showGeometryHint = config.showGeometryHint;
              frame.edgeResize = false;
              frame.closeButton = config.closeButton;
              const bool fixed = content && content->minimumSize() == content->maximumSize();
              if (config.size)
                  frame.initialSize = *config.size;
              else if (fixed)
                  frame.initialSize = QSizeF(content->minimumSize()) + zuvAlertFrameAllowance(true);
              else
                  frame.initialSize = QSizeF(720, 430);
              return frame;
          }(),
          [&](QWidget* parent) {
              auto* dialog = new ZuvConfirmDialog(parent);
              dialog->setProperty("zuvDialogCard", false);
              dialog->setStyleSheet(QString());
              auto* title = new ZuvDragHandle(Qt::SizeAllCursor);
              title->setObjectName(QStringLiteral("zuv-dialog-move"));
              auto* titleRow = new QHBoxLayout(title);
              titleRow->setContentsMargins(0, 0, 0, 0);
              auto* titleText = new QLabel(config.title, title);
              titleText->setObjectName(QStringLiteral("zuvDialogTitle"));
              titleText->setFont(alertTitleFont(titleText->font()));
              titleRow->addWidget(titleText, 1);
              // What stands at the title's end (setTitleEnd) ends short of the automatic help button.
              zuvLeaveRoomForHelp(titleRow, config.contentPadding.right());
              QObject::connect(title, &ZuvDragHandle::dragged, dialog, [dialog](const QPointF& delta) {
                  if (ZuvDialogScope* scope = ZuvDialogScope::maybeOf(dialog); scope && scope->move)
                      scope->move(delta);
              });
              dialog->setTitleWidget(title);
              // The content scrolls vertically; a content wider than the box (up to 1100) scrolls sideways.
              auto* scroll = new QScrollArea;
              scroll->setObjectName(QStringLiteral("zuvAlertContentScroll"));
              scroll->setFrameShape(QFrame::NoFrame);
              scroll->setWidgetResizable(true);
              if (content) {
                  const bool fixed = content->minimumSize() == content->maximumSize();
                  if (fixed)
                      content->setMinimumWidth(std::min(content->minimumWidth(), 1100));
                  scroll->setWidget(content);
              }
              dialog->setContent(scroll);
              dialog->setContentMargins(QMargins(config.contentPadding.left(), kAlertPadTop, config.contentPadding.right(), kAlertPadBottom));
              dialog->setActionsAlignment(config.actionsAlignment);
              dialog->setKeyboardActions(config.keyboardActions);
              if (config.onEscape)
                  dialog->setOnEscape(config.onEscape);
              return dialog;
          })
{
    m_dialog = qobject_cast<ZuvConfirmDialog*>(this->content());
    m_titleText = m_dialog->titleWidget()->findChild<QLabel*>(QStringLiteral("zuvDialogTitle"));
    // Keys go to the alert itself until an action or a field takes the focus.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_dialog);
}

void ZuvResizableAlertDialog::setTitle(const QString& title)
{
    m_titleText->setText(title);
}

void ZuvResizableAlertDialog::setTitleEnd(QWidget* widget)
{
    // Before the room the row keeps for the help button, its last item.
    if (auto* row = qobject_cast<QHBoxLayout*>(m_dialog->titleWidget()->layout()))
        row->insertWidget(row->count() - 1, widget);
}

} // namespace zuv
