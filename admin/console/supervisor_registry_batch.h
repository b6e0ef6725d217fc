#pragma once

// "Prenesi baze označenih firmi": the marked firms' legacy Access databases of one year moved into
// the server in use, firm after firm, with one progress window and one result.

#include "admin/data/zuv_database_transfer.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace zuv::admin {

// The progress of a batch: every message of a firm's job is shown under the firm's line, and its
// percent counts within the whole batch.
class RegistryBatchProgress : public ZuvDatabaseProgress
{
    Q_OBJECT
public:
    explicit RegistryBatchProgress(int firms)
        : m_firms(firms)
    {}
    void update(const QString& message, std::optional<double> percent = std::nullopt) override;
    int firms() const { return m_firms; }
    int position = 0;
    QString label;

private:
    int m_firms;
};

// One firm of a batch: its id, the label the progress shows, its Access file.
struct RegistryBatchItem
{
    QString firmId;
    QString label;
    QString source;
};

// The firms of a batch, checked and confirmed, moved one after another under one progress window
// with "Prekini"; a failure or a stop ends the batch before the next firm.
class RegistryBatchTransfer
{
public:
    // One protocol call on the server in use.
    using Call = std::function<QCoro::Task<QJsonObject>(QString operation, QJsonObject body)>;

    RegistryBatchTransfer(QWidget* context, QString server, QString token, QString year, QList<RegistryBatchItem> items, Call call);

    // The text of "Rezultat prenosa": the firms done, and what stopped the batch.
    QCoro::Task<QString> run();

private:
    // One firm's database, in a working folder of its own that is removed afterwards.
    QCoro::Task<> moveFirm(RegistryBatchItem item, RegistryBatchProgress* progress);

    QPointer<QWidget> m_context;
    QString m_server;
    QString m_token;
    QString m_year;
    QList<RegistryBatchItem> m_items;
    Call m_call;
};

// "Poslovna godina za prenos": the typed year, or an invalid value when cancelled.
QCoro::Task<QVariant> askRegistryBatchYear(QWidget* context);
// "Rezultat prenosa", closed with "U redu".
QCoro::Task<> showRegistryBatchResult(QWidget* context, QString text);

// The Access file of a legacy firm and year: root/DBF/<year>.mdb for "000", else root/DBF/nnn/<year>.mdb.
QString registryLegacySource(const QString& root, const QString& zuvNumber, const QString& year);

} // namespace zuv::admin
