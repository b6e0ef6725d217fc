/*
 * Connects posting between windows: events go out through one process-wide emitter, order lists
 * register a reader for their selected order, and a drag of row keys can be dropped on such a
 * list. Events, readers and drags are stamped with the session's scope text when made, and
 * compared with it later. A drop zone takes the current drag on enter, remembers it while it
 * hovers, and on drop runs the drag's own callback with the order its reader gives. The registry
 * and the current drag are static state without a lock, so calls must come from one thread.
 */
#include "ui/desktop/zuv_posting_refresh.h"

#include "ui/desktop/zuv_dialog_scope.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace {

// The scope is the text computed when the entry was added; it does not follow later changes of the
// session.
struct ReaderEntry
{
    QPointer<QObject> owner;
    QString scope;
    QString kind;
    ZuvPostingSelection::Reader reader;
};

std::vector<ReaderEntry>& readers()
{
    static std::vector<ReaderEntry> list;
    return list;
}

std::shared_ptr<ZuvPostingDrag>& currentDrag()
{
    static std::shared_ptr<ZuvPostingDrag> drag;
    return drag;
}

QString part(const QString& value)
{
    // Only a null string becomes the word; an empty one stays empty, so the two give different
    // scopes.
    return value.isNull() ? QStringLiteral("null") : value;
}

} // namespace

QString zuvPostingScope(const ZuvDesktopSession& session)
{
    // The token, unlike the other parts, counts as absent when merely empty. No token, no server,
    // firm 7 and year 2026 give "null|null|7|2026".
    const QString bearer = session.bearerToken();
    return QStringList{bearer.isEmpty() ? QStringLiteral("null") : bearer, part(session.workServerUrl), part(session.firmId),
                       part(session.posGod)}
        .join(QLatin1Char('|'));
}

ZuvPostingRefresh& ZuvPostingRefresh::instance()
{
    static ZuvPostingRefresh refresh;
    return refresh;
}

void ZuvPostingRefresh::committed(const ZuvDesktopSession& session, const QString& orderKind, const QString& orderNumber)
{
    auto event = std::make_shared<const ZuvPostingEvent>(ZuvPostingEvent{zuvPostingScope(session), orderKind, orderNumber});
    // Stored before the signal goes out, so a slot that asks lastChange() already sees this event.
    instance().m_change = event;
    emit instance().changes(event);
}

void ZuvPostingRefresh::returned(const ZuvDesktopSession& session, const QString& orderKind, const QString& orderNumber)
{
    auto event = std::make_shared<const ZuvPostingEvent>(ZuvPostingEvent{zuvPostingScope(session), orderKind, orderNumber});
    instance().m_return = event;
    emit instance().returns(event);
}

void ZuvPostingSelection::add(QObject* owner, const ZuvDesktopSession& session, const QString& kind, Reader reader)
{
    // Keeps one entry per owner: adding again replaces the old entry and makes it the newest.
    remove(owner);
    readers().push_back({owner, zuvPostingScope(session), kind, std::move(reader)});
    QObject::connect(owner, &QObject::destroyed, [owner] { remove(owner); });
}

void ZuvPostingSelection::remove(QObject* owner)
{
    auto& list = readers();
    // By the time destroyed is emitted the QPointer is already null, so a dying owner's entry goes
    // through the first test; the comparison serves a remove for a living owner.
    list.erase(std::remove_if(list.begin(), list.end(), [owner](const ReaderEntry& e) { return !e.owner || e.owner == owner; }),
               list.end());
}

std::optional<ZuvSelectedOrder> ZuvPostingSelection::read(const ZuvDesktopSession& session, const QString& kind)
{
    const QString scope = zuvPostingScope(session);
    const auto& list = readers();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // The first match ends the search, so a newest list without a reader gives nullopt too and
        // an older one is not asked.
        if (it->owner && it->kind == kind && it->scope == scope)
            return it->reader ? it->reader() : std::nullopt;
    }
    return std::nullopt;
}

std::optional<ZuvSelectedOrder> ZuvPostingSelection::readOwner(QObject* owner, const ZuvDesktopSession& session,
                                                               const QString& kind)
{
    for (const ReaderEntry& entry : readers()) {
        if (entry.owner == owner)
            return entry.kind == kind && entry.scope == zuvPostingScope(session) && entry.reader ? entry.reader() : std::nullopt;
    }
    return std::nullopt;
}

ZuvPostingDrag::ZuvPostingDrag(const ZuvDesktopSession& session, QStringList rowKeys, OnDrop onDrop)
    : m_scope(zuvPostingScope(session))
    , m_rowKeys(std::move(rowKeys))
    , m_onDrop(std::move(onDrop))
{}

std::shared_ptr<ZuvPostingDrag> ZuvPostingDrag::current()
{
    return currentDrag();
}

void ZuvPostingDrag::begin(std::shared_ptr<ZuvPostingDrag> drag, std::function<void()> restore)
{
    // The drag must not be null. One that is still current is replaced without its restore
    // callback being run.
    drag->m_restore = std::move(restore);
    currentDrag() = std::move(drag);
}

void ZuvPostingDrag::finish(const std::shared_ptr<ZuvPostingDrag>& drag, bool restoreSource)
{
    // A late finish of a replaced drag does nothing, so it cannot end its successor.
    if (!drag || currentDrag() != drag)
        return;
    currentDrag().reset();
    // The drag is cleared and the callback moved out before it runs, so a callback that begins a
    // new drag or finishes again meets a clean state and does not run twice.
    std::function<void()> restore = std::exchange(drag->m_restore, {});
    if (restoreSource && restore)
        restore();
}

ZuvPostingDropZone::ZuvPostingDropZone(ZuvDesktopSession session, QString kind, ZuvPostingSelection::Reader reader,
                                       QWidget* list, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_kind(std::move(kind))
    , m_reader(std::move(reader))
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (list)
        layout->addWidget(list);
    // The primary colour at 12 % over the list, framed 2 px in it; the card stands in the middle.
    m_layer = new QWidget(this);
    m_layer->setObjectName(QStringLiteral("zuvPostingDropLayer"));
    // The layer lies over the list and must let mouse events through to it.
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layer->setAttribute(Qt::WA_StyledBackground);
    m_layer->setStyleSheet(QStringLiteral("#zuvPostingDropLayer { background: rgba(31, 95, 168, 31); border: 2px solid #1f5fa8; }"));
    auto* centre = new QVBoxLayout(m_layer);
    m_card = new QLabel(m_layer);
    m_card->setObjectName(QStringLiteral("zuvPostingDropCard"));
    m_card->setAlignment(Qt::AlignCenter);
    m_card->setWordWrap(true);
    m_card->setStyleSheet(QStringLiteral("#zuvPostingDropCard { background: white; border: 1px solid #c4c7cf; border-radius: 8px;"
                                         " padding: 12px 16px; font-weight: bold; }"));
    centre->addWidget(m_card, 0, Qt::AlignCenter);
    m_layer->hide();
}

QString ZuvPostingDropZone::hoverText() const
{
    // isVisibleTo ignores whether the zone's own window is shown, so the text is also right in a
    // hidden window.
    return m_layer->isVisibleTo(this) ? m_card->text() : QString();
}

bool ZuvPostingDropZone::acceptable(const std::shared_ptr<ZuvPostingDrag>& drag) const
{
    // Only the presence of a selection counts here; the order itself is read again on drop.
    return drag && !m_busy && drag->matches(m_session) && m_reader && m_reader().has_value();
}

void ZuvPostingDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    const std::shared_ptr<ZuvPostingDrag> drag = ZuvPostingDrag::current();
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kZuvPostingDragMime)) || !acceptable(drag)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_hovering = drag;
    m_card->setText(QStringLiteral("Pusti za pripremu knjiženja u ovaj nalog (%1)").arg(drag->rowKeys().size()));
    fitCard();
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
    QPointer<ZuvPostingDropZone> self(this);
    // Activation waits for the event loop instead of running inside the enter handler. By then the
    // drag may have left, ended or been dropped, or the selection may be gone, so the conditions
    // are checked again.
    QTimer::singleShot(0, this, [self, drag] {
        if (!self || self->m_hovering.lock() != drag || ZuvPostingDrag::current() != drag || self->m_busy
            || !self->m_reader || !self->m_reader())
            return;
        if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(self); scope && scope->activate)
            scope->activate();
    });
}

void ZuvPostingDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    m_hovering.reset();
    m_layer->hide();
}

void ZuvPostingDropZone::dropEvent(QDropEvent* event)
{
    m_layer->hide();
    const std::shared_ptr<ZuvPostingDrag> drag = m_hovering.lock();
    m_hovering.reset();
    // The selection may have changed while the drag hovered, so the reader is asked afresh. A drop
    // without an accepted enter before it finds no hovering drag and is ignored.
    const std::optional<ZuvSelectedOrder> order = m_reader ? m_reader() : std::nullopt;
    if (!drag || m_busy || !order || !drag->matches(m_session)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The task is not awaited: it starts at once and runs to its first suspension within this
    // handler, so the busy flag is set before another event can arrive.
    drop(drag, *order);
}

// The parameters are taken by value because the coroutine can outlive its caller. Its shared_ptr
// keeps the drag, and so the callback with its captures, alive until the task ends, even after
// finish.
QCoro::Task<void> ZuvPostingDropZone::drop(std::shared_ptr<ZuvPostingDrag> drag, ZuvSelectedOrder order)
{
    QPointer<ZuvPostingDropZone> self(this);
    m_busy = true;
    try {
        QCoro::Task<void> dropping = drag->onDrop()(m_kind, order, drag->rowKeys());
        co_await dropping;
    } catch (...) {
        // Without this a failed drop would leave the zone refusing drags. The zone may be deleted
        // while the callback is suspended, so the member is touched only while self is alive.
        if (self)
            m_busy = false;
        throw;
    }
    if (self)
        m_busy = false;
}

void ZuvPostingDropZone::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layer is not part of the zone's layout, so its geometry has to follow by hand.
    m_layer->setGeometry(rect());
    fitCard();
}

void ZuvPostingDropZone::fitCard()
{
    // One line where the list is wide enough, else wrapped within the list less a margin.
    m_card->ensurePolished();
    // Measured after polishing, since the style sheet makes the font bold; 2 * 16 is its side
    // padding. Text 300 px wide gives 336: a zone 600 wide allows 576, so it stays on one line,
    // while one 200 wide limits the card to 176 and the text wraps.
    const int line = m_card->fontMetrics().horizontalAdvance(m_card->text()) + 2 * 16 + 4;
    m_card->setFixedWidth(std::max(1, std::min(line, width() - 24)));
}

} // namespace zuv
