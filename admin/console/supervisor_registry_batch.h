#pragma once

// "Prenesi baze označenih firmi": the marked firms' legacy Access databases of one year moved into
// the server in use, firm after firm, with one progress window and one result.

#include "admin/data/zuv_database_transfer.h"

#include <QString>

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

// The Access file of a legacy firm and year: root/DBF/<year>.mdb for "000", else root/DBF/nnn/<year>.mdb.
QString registryLegacySource(const QString& root, const QString& zuvNumber, const QString& year);

} // namespace zuv::admin
