// Dragging documents out of the posting window onto the order list of the goods or finance window:
// an in-process drag (private MIME type) whose payload is the rows' keys; the drop zone there hands
// back its selected order, and the window posts the documents into it.

#include "auto_posting/auto_posting_drag.h"

#include "auto_posting/auto_posting_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_dialog_scope.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>

namespace zuv {

namespace {

// The raised card under the pointer.
QPixmap dragCard(QWidget* source, qsizetype count)
{
    const QString text = QStringLiteral("Dokumenata: ") + QString::number(count) + QStringLiteral(" — pusti u otvoreni nalog");
    const QFontMetrics metrics(source->font());
    // 16 pixels of room on the left and right of the text, and 10 above and below.
    const QSize size(metrics.horizontalAdvance(text) + 32, metrics.height() + 20);
    // The extra 8 pixels hold the offsets. The body starts at (2, 2) and the shadow at (4, 6), so
    // the shadow ends 4 pixels past size on the right and 6 below, still inside the pixmap.
    QPixmap card(size + QSize(8, 8));
    // A new QPixmap has undefined contents, so the area round the card must be cleared first.
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(QPointF(4, 6), QSizeF(size)), 8, 8);
    painter.fillPath(shadow, QColor(0, 0, 0, 60));
    QPainterPath body;
    body.addRoundedRect(QRectF(QPointF(2, 2), QSizeF(size)), 8, 8);
    painter.fillPath(body, QColor(QStringLiteral("#ffffff")));
    painter.setPen(QColor(QStringLiteral("#1f5fa8")));
    painter.drawPath(body);
    painter.setPen(QColor(QStringLiteral("#202020")));
    painter.drawText(QRect(QPoint(2, 2), size), Qt::AlignCenter, text);
    return card;
}

} // namespace

AutoPostingDocumentDrag::AutoPostingDocumentDrag(AutoPostingHost& host, AutoPostingState& state)
    : m_host(host)
    , m_s(state)
{
}

AutoPostingDocumentDrag::~AutoPostingDocumentDrag() = default;

// A marked row takes all marked rows that are shown, in the list's order; an unmarked row goes
// alone and leaves the marks out. With A, B, C, D shown and B, D marked, dragging D gives B, D and
// dragging C gives C.
QStringList AutoPostingDocumentDrag::draggedKeys(const QVariantMap& row) const
{
    const QString key = AutoPostingApp::rowKey(row);
    if (!m_s.marks.contains(key))
        return {key};
    QStringList keys;
    for (const QVariantMap& shown : m_s.shown) {
        if (m_s.marks.contains(AutoPostingApp::rowKey(shown)))
            keys.append(AutoPostingApp::rowKey(shown));
    }
    return keys;
}

// Null means that no drag may start: the window is busy or the firm is read-only. The keys are
// fixed here, so marks changed during the drag do not alter what is dropped.
std::shared_ptr<ZuvPostingDrag> AutoPostingDocumentDrag::documentDrag(const QVariantMap& row)
{
    if (m_s.busy || m_s.session.firmReadOnly)
        return nullptr;
    const QPointer<AutoPostingDocumentDrag> self(this);
    const ZuvPostingDrag::OnDrop onDrop = [self](const QString& kind, ZuvSelectedOrder order, QStringList keys) -> QCoro::Task<void> {
        // A drop onto a zone while the window is busy or gone does nothing.
        if (!self || self->m_s.busy)
            co_return;
        // The busy check comes at the drop because work may have begun since the drag started.
        // After the co_await nothing of self is read, so the window may close during the posting.
        QCoro::Task<void> posting = self->postDropped(kind, order, keys);
        co_await posting;
    };
    return std::make_shared<ZuvPostingDrag>(zuvDesktopSession(m_s.session), draggedKeys(row), onDrop);
}

void AutoPostingDocumentDrag::start(const QVariantMap& row, QWidget* source)
{
    const std::shared_ptr<ZuvPostingDrag> drag = documentDrag(row);
    // One drag at a time: a second start while m_drag is set does nothing.
    if (!drag || m_drag)
        return;
    const QPointer<AutoPostingDocumentDrag> self(this);
    const QPointer<QWidget> window(m_host.hostWidget());
    m_drag = drag;
    ZuvPostingDrag::begin(drag, [self, window] {
        if (!self || !window)
            return;
        if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(window); scope && scope->activate)
            scope->activate();
    });
    auto* qdrag = new QDrag(source);
    auto* mime = new QMimeData;
    // The entry is empty and serves as a type for drop zones to recognise. The keys travel in the
    // ZuvPostingDrag object given to begin.
    mime->setData(QString::fromLatin1(kZuvPostingDragMime), QByteArray());
    qdrag->setMimeData(mime);
    qdrag->setPixmap(dragCard(source, drag->rowKeys().size()));
    // The dragged rows stay in their place, faded, until the drag ends.
    const QPointer<QWidget> grid(source);
    const auto repaint = [grid] {
        if (!grid)
            return;
        // A scroll area draws its rows in the viewport, and updating the area itself would not
        // repaint them.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(grid.data()))
            area->viewport()->update();
        else
            grid->update();
    };
    m_s.dragging = QSet<QString>(drag->rowKeys().cbegin(), drag->rowKeys().cend());
    repaint();
    // Runs an event loop until the drop or the cancel. The window and the grid may be destroyed
    // meanwhile, which is why everything after it checks self or grid first.
    qdrag->exec(Qt::CopyAction);
    if (self) {
        self->m_drag.reset();
        self->m_s.dragging.clear();
    }
    repaint();
    // Uses the local pointer, since m_drag has been reset by now and this object may be gone.
    ZuvPostingDrag::finish(drag, true);
}

QCoro::Task<void> AutoPostingDocumentDrag::postDropped(QString destination, ZuvSelectedOrder order, QStringList keys)
{
    const QPointer<QObject> guard(this);
    // The order reaches postDocuments through the shared state and not as an argument, so it must
    // be set before that call and cleared after it, or a later ordinary posting would still find
    // it.
    m_s.dropTarget = AutoPostingDropTarget{destination, order, keys};
    QCoro::Task<void> posting = m_host.postDocuments();
    co_await posting;
    if (guard)
        m_s.dropTarget.reset();
}

void AutoPostingDocumentDrag::finishOnClose()
{
    ZuvPostingDrag::finish(m_drag, false);
    m_drag.reset();
}

} // namespace zuv
