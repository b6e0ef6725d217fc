#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace zuv {

// The posting scope of a session: bearer token, work server, firm and year joined with "|" (an
// absent value as the word null). Events and drags never cross between scopes.
QString zuvPostingScope(const ZuvDesktopSession& session);

struct ZuvSelectedOrder
{
    QString vnal;
    QString nalog;
    bool operator==(const ZuvSelectedOrder&) const = default;
};

// One posting event. Every announcement is a new record, so equal announcements notify twice.
struct ZuvPostingEvent
{
    QString scope;
    QString orderKind;
    QString orderNumber;
    bool matches(const ZuvDesktopSession& session) const { return scope == zuvPostingScope(session); }
};

// The broadcast of posting events across the windows of a process.
class ZuvPostingRefresh : public QObject
{
    Q_OBJECT

public:
    static ZuvPostingRefresh& instance();
    // A posting was written into that order.
    static void committed(const ZuvDesktopSession& session, const QString& orderKind, const QString& orderNumber);
    // Documents were taken out of that order or returned to the source list (kind and number may be empty).
    static void returned(const ZuvDesktopSession& session, const QString& orderKind = {}, const QString& orderNumber = {});

    std::shared_ptr<const ZuvPostingEvent> lastChange() const { return m_change; }
    std::shared_ptr<const ZuvPostingEvent> lastReturn() const { return m_return; }

signals:
    void changes(std::shared_ptr<const ZuvPostingEvent> event);
    void returns(std::shared_ptr<const ZuvPostingEvent> event);

private:
    std::shared_ptr<const ZuvPostingEvent> m_change;
    std::shared_ptr<const ZuvPostingEvent> m_return;
};

// The open order lists of the goods ("R") and finance ("F") applications, newest last.
class ZuvPostingSelection
{
public:
    using Reader = std::function<std::optional<ZuvSelectedOrder>()>;
    // The entry goes when the owner is destroyed, or with remove.
    static void add(QObject* owner, const ZuvDesktopSession& session, const QString& kind, Reader reader);
    static void remove(QObject* owner);
    // The newest list of that kind and scope answers, even with no selection.
    static std::optional<ZuvSelectedOrder> read(const ZuvDesktopSession& session, const QString& kind);
    static std::optional<ZuvSelectedOrder> readOwner(QObject* owner, const ZuvDesktopSession& session, const QString& kind);
};

// A drag of auto-posting documents; at most one is under way.
class ZuvPostingDrag
{
public:
    using OnDrop = std::function<QCoro::Task<void>(const QString& kind, ZuvSelectedOrder order, QStringList rowKeys)>;

    ZuvPostingDrag(const ZuvDesktopSession& session, QStringList rowKeys, OnDrop onDrop);

    static std::shared_ptr<ZuvPostingDrag> current();
    static void begin(std::shared_ptr<ZuvPostingDrag> drag, std::function<void()> restore);
    // Ends the drag when it is still the current one; runs its restore callback when asked.
    static void finish(const std::shared_ptr<ZuvPostingDrag>& drag, bool restoreSource = true);

    bool matches(const ZuvDesktopSession& session) const { return m_scope == zuvPostingScope(session); }
    const QStringList& rowKeys() const { return m_rowKeys; }
    const OnDrop& onDrop() const { return m_onDrop; }

private:
    QString m_scope;
    const QStringList m_rowKeys;
    OnDrop m_onDrop;
    std::function<void()> m_restore;
};

inline constexpr char kZuvPostingDragMime[] = "application/x-zuv-posting-drag";

// A drop target for posting drags around the order list of the goods or finance application.
class ZuvPostingDropZone : public QWidget
{
    Q_OBJECT

public:
    ZuvPostingDropZone(ZuvDesktopSession session, QString kind, ZuvPostingSelection::Reader reader, QWidget* list,
                       QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    QString hoverText() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool acceptable(const std::shared_ptr<ZuvPostingDrag>& drag) const;
    QCoro::Task<void> drop(std::shared_ptr<ZuvPostingDrag> drag, ZuvSelectedOrder order);
    void fitCard();

    ZuvDesktopSession m_session;
    QString m_kind;
    ZuvPostingSelection::Reader m_reader;
    bool m_busy = false;
    std::weak_ptr<ZuvPostingDrag> m_hovering;
    // Covers the list while an acceptable drag hovers, with the card that says what a drop does.
    QWidget* m_layer = nullptr;
    QLabel* m_card = nullptr;
};

} // namespace zuv
