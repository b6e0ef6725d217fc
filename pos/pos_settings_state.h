#pragma once

#include "pos/pos_repository.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace zuv::pos {

// The state behind the point-of-sale settings: one settings record read from the server, the
// loading, saving and error states, and the save wrapper every change goes through.
class PosSettingsState : public QObject
{
    Q_OBJECT

public:
    // A write call; it gets the record as it stands when the write runs, so that it carries the
    // revision the server holds then.
    using Action = std::function<QCoro::Task<void>(const QJsonObject& record)>;

    explicit PosSettingsState(const PosRepository& repository, QObject* parent = nullptr);

    // Reads the record; a failure keeps the previous one and shows its message. Never raises. Of
    // reads that overlap, the last one asked for alone is taken, and loading lasts until it ends.
    QCoro::Task<void> load();

    // Runs the write, then reads the record again. A save asked for while another runs waits for
    // it and then runs over the record that one left, so no edit is dropped or reported saved
    // unsent. A failed write shows its message and is raised again to the caller.
    QCoro::Task<void> save(Action action);

    const std::optional<QJsonObject>& record() const { return m_record; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }

    // The rows under a key of the record, each a copy; a missing list is empty.
    QList<QJsonObject> rows(const QString& key) const;
    // "allow_training" read as true only when it is exactly true.
    bool allowTraining() const;
    // The next free cash code: the record's "next_cash_code" when it has one (null: none free),
    // else the highest code of one to four digits plus one, padded to four; none after 9999.
    std::optional<QString> nextCashCode() const;

signals:
    void changed();
    void saveFinished();

private:
    PosRepository m_repository;
    std::optional<QJsonObject> m_record;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_error;
    std::uint64_t m_reads = 0; // reads asked for; the last one's answer is the record
};

} // namespace zuv::pos
