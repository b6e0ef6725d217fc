/*
 * Holds the page's selection and the view read for it, and keeps the two in step. refresh(),
 * selectDay() and selectCash() pass their work to run(), which guards it with the busy flag and
 * turns a failure into an error text; the work ends in loadState(), which sends the selection and
 * stores the reply. Listeners hear of progress through changed(), emitted when an action starts,
 * when a view is stored and when the action ends. The object may be destroyed during a wait, so
 * after each one that is followed by member access a QPointer is checked first.
 */
#include "pos/pos_workspace_state.h"

#include <QPointer>

namespace zuv::pos {

namespace {

QJsonValue optionalAuto(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<qint64> autoOf(const QJsonObject& row)
{
    // The identifier may come as a number or as numeric text; 7 and "7" give the same result, and
    // other text gives none.
    const QJsonValue value = row.value(QStringLiteral("auto"));
    if (value.isDouble())
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// The row with the wanted identifier, else the first row, else none.
std::optional<qint64> chosen(const QList<QJsonObject>& rows, const std::optional<qint64>& wanted)
{
    if (rows.isEmpty())
        return std::nullopt;
    for (const QJsonObject& row : rows) {
        // Without the test of wanted, a row with no readable identifier would equal an empty
        // selection and stop the search with nothing chosen.
        if (wanted && autoOf(row) == wanted)
            return wanted;
    }
    return autoOf(rows.first());
}

} // namespace

PosWorkspaceState::PosWorkspaceState(const PosRepository& repository, QObject* parent)
    : QObject(parent)
    , m_repository(repository)
{}

QJsonObject PosWorkspaceState::selection() const
{
    return {{QStringLiteral("day_auto"), optionalAuto(m_dayAuto)},
            {QStringLiteral("cash_auto"), optionalAuto(m_cashAuto)},
            {QStringLiteral("reservations"), m_reservations}};
}

QCoro::Task<void> PosWorkspaceState::loadState()
{
    QPointer<PosWorkspaceState> self(this);
    auto callTask = m_repository.call(QStringLiteral("workspace"), selection());
    QJsonObject reply = co_await callTask;
    if (!self)
        co_return;
    // Both choices are made before either member changes, so a reply whose lists cannot be read
    // leaves selection and view as they were.
    const auto day = chosen(posRows(reply.value(QStringLiteral("days"))), m_dayAuto);
    const auto cash = chosen(posRows(reply.value(QStringLiteral("cashes"))), m_cashAuto);
    // With nothing selected, days 7 and 9 and register 3 give 7 and 3, which differ, so a second
    // read follows. When both lists are empty, none equals none and one read is enough.
    if (day != m_dayAuto || cash != m_cashAuto) {
        m_dayAuto = day;
        m_cashAuto = cash;
        // One correcting read; its view stands even if it would move the selection again.
        auto callTask = m_repository.call(QStringLiteral("workspace"), selection());
        reply = co_await callTask;
        if (!self)
            co_return;
        // Called for their check alone, the rows are not used: a malformed second reply must fail
        // here, before it replaces the stored view.
        posRows(reply.value(QStringLiteral("days")));
        posRows(reply.value(QStringLiteral("cashes")));
    }
    m_workspace = reply;
    emit changed();
}

QCoro::Task<void> PosWorkspaceState::run(std::function<QCoro::Task<void>()> action)
{
    if (m_busy)
        co_return;
    QPointer<PosWorkspaceState> self(this);
    m_busy = true;
    m_error.reset();
    emit changed();
    // The failure waits in a local because the object may already be gone when the action ends;
    // members are touched only after the check of self.
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const std::exception& error) {
        failure = posFailureText(error);
    }
    if (!self)
        co_return;
    if (failure)
        m_error = failure;
    // Cleared before the signal, so listeners that ask busy() see the finished state.
    m_busy = false;
    emit changed();
}

QCoro::Task<void> PosWorkspaceState::refresh()
{
    const std::function<QCoro::Task<void>()> loading = [this]() { return loadState(); };
    co_await run(loading);
}

QCoro::Task<void> PosWorkspaceState::selectDay(std::optional<qint64> dayAuto)
{
    const std::function<QCoro::Task<void>()> taking = [this, dayAuto]() { return takeDay(dayAuto); };
    co_await run(taking);
}

QCoro::Task<void> PosWorkspaceState::selectCash(std::optional<qint64> cashAuto)
{
    // This lambda is itself a coroutine and reads its captures from the closure; run() holds the
    // closure by value in its own frame until the action has ended.
    const std::function<QCoro::Task<void>()> choosing = [this, cashAuto]() -> QCoro::Task<void> {
        m_cashAuto = cashAuto;
        m_selectedPosId.reset();
        co_await loadState();
    };
    co_await run(choosing);
}

QCoro::Task<void> PosWorkspaceState::showReservations(bool reservations)
{
    // Set before the read, so that selection() already carries the new value.
    m_reservations = reservations;
    m_selectedPosId.reset();
    co_await refresh();
}

QCoro::Task<void> PosWorkspaceState::takeDay(std::optional<qint64> dayAuto)
{
    // Does not go through run(), which would drop the call while the surrounding action holds the
    // busy flag.
    m_dayAuto = dayAuto;
    m_selectedPosId.reset();
    co_await loadState();
}

void PosWorkspaceState::setError(QString message)
{
    m_error = std::move(message);
    emit changed();
}

bool PosWorkspaceState::writable(bool sessionWritable) const
{
    // Only a JSON true blocks writing; a missing "readonly" leaves the decision to the session.
    return sessionWritable && m_workspace.value(QStringLiteral("readonly")) != QJsonValue(true);
}

} // namespace zuv::pos
