#pragma once

#include "pos/pos_repository.h"

#include <QObject>

#include <functional>
#include <optional>

namespace zuv::pos {

// The state of the point-of-sale page: the selected day order, cash register and receipt, and the
// workspace view read for them, with a selection that always points to rows the view lists.
class PosWorkspaceState : public QObject
{
    Q_OBJECT

public:
    explicit PosWorkspaceState(const PosRepository& repository, QObject* parent = nullptr);

    // {"day_auto", "cash_auto", "reservations"}; no selection travels as null.
    QJsonObject selection() const;

    // Reads the view, moves a selection the view no longer lists to its first rows (one more
    // read then) and stores the view. Raises the service's failure.
    QCoro::Task<void> loadState();

    // Runs an action under the busy flag; an action asked for while busy is dropped. A failure
    // ends in error(). Never raises.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> refresh();

    // Choosing a day order or a cash register reads again; choosing a receipt only marks it.
    QCoro::Task<void> selectDay(std::optional<qint64> dayAuto);
    QCoro::Task<void> selectCash(std::optional<qint64> cashAuto);
    void selectReceipt(std::optional<QString> posId) { m_selectedPosId = std::move(posId); }
    QCoro::Task<void> showReservations(bool reservations);
    // Inside an action already running (or a list's own save): takes the day, forgets the
    // receipt and reads again, raising a failure to the caller.
    QCoro::Task<void> takeDay(std::optional<qint64> dayAuto);
    // A failure of a step outside run() (a receipt dialog) shown in the error line.
    void setError(QString message);

    const QJsonObject& workspace() const { return m_workspace; }
    std::optional<qint64> dayAuto() const { return m_dayAuto; }
    std::optional<qint64> cashAuto() const { return m_cashAuto; }
    const std::optional<QString>& selectedPosId() const { return m_selectedPosId; }
    bool busy() const { return m_busy; }
    bool reservations() const { return m_reservations; }
    const std::optional<QString>& error() const { return m_error; }
    // The session may write and the view is not read-only.
    bool writable(bool sessionWritable) const;

signals:
    void changed();

private:
    PosRepository m_repository;
    QJsonObject m_workspace;
    std::optional<qint64> m_dayAuto;
    std::optional<qint64> m_cashAuto;
    std::optional<QString> m_selectedPosId;
    bool m_busy = false;
    bool m_reservations = false;
    std::optional<QString> m_error;
};

} // namespace zuv::pos
