#include "pos/pos_settings_state.h"

#include <QPointer>
#include <QRegularExpression>

#include <qcoro/qcorosignal.h>

namespace zuv::pos {

PosSettingsState::PosSettingsState(const PosRepository& repository, QObject* parent)
    : QObject(parent)
    , m_repository(repository)
{}

QCoro::Task<void> PosSettingsState::load()
{
    QPointer<PosSettingsState> self(this);
    const std::uint64_t read = ++m_reads;
    m_loading = true;
    m_error.reset();
    emit changed();
    const PosOutcome outcome = co_await m_repository.attempt(QStringLiteral("settings/read"));
    // Answers may come back out of order: only the last read asked for is taken, so an earlier
    // one answered late never puts back a record from before a save.
    if (!self || read != m_reads)
        co_return;
    if (outcome.reply)
        m_record = outcome.reply;
    else
        m_error = outcome.failure;
    m_loading = false;
    emit changed();
}

QCoro::Task<void> PosSettingsState::save(Action action)
{
    QPointer<PosSettingsState> self(this);
    // One save at a time; a later one takes its turn after the running one has read again.
    while (self && m_saving)
        co_await qCoro(this, &PosSettingsState::saveFinished);
    if (!self)
        co_return;
    m_saving = true;
    m_error.reset();
    emit changed();
    std::exception_ptr failed;
    std::optional<QString> failureText;
    // A copy the action reads by reference while it waits; it must not be a temporary of the wait.
    const QJsonObject record = m_record.value_or(QJsonObject());
    try {
        co_await action(record);
    } catch (const std::exception& failure) {
        failed = std::current_exception();
        // A refused write reads as a bad state of the settings, unlike a read's bare message.
        failureText = QStringLiteral("Bad state: ") + posFailureText(failure);
    }
    if (!self)
        co_return;
    if (!failed)
        co_await load();
    if (!self)
        co_return;
    if (failureText)
        m_error = failureText;
    m_saving = false;
    emit changed();
    emit saveFinished();
    if (failed)
        std::rethrow_exception(failed);
}

QList<QJsonObject> PosSettingsState::rows(const QString& key) const
{
    if (!m_record)
        return {};
    try {
        return posRows(m_record->value(key));
    } catch (const AppError&) {
        return {};
    }
}

bool PosSettingsState::allowTraining() const
{
    return m_record && m_record->value(QStringLiteral("allow_training")) == QJsonValue(true);
}

std::optional<QString> PosSettingsState::nextCashCode() const
{
    if (m_record && m_record->contains(QStringLiteral("next_cash_code"))) {
        const QJsonValue next = m_record->value(QStringLiteral("next_cash_code"));
        return next.isString() ? std::optional<QString>(next.toString()) : std::nullopt;
    }
    static const QRegularExpression code(QStringLiteral("^[0-9]{1,4}$"));
    int highest = 0;
    for (const QJsonObject& row : rows(QStringLiteral("cashes"))) {
        const QString text = posValueText(row.value(QStringLiteral("kasa_id"))).trimmed();
        if (code.match(text).hasMatch())
            highest = std::max(highest, text.toInt());
    }
    if (highest >= 9999)
        return std::nullopt;
    return QStringLiteral("%1").arg(highest + 1, 4, 10, QChar(u'0'));
}

} // namespace zuv::pos
