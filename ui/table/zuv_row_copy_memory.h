#pragma once

#include "ui/table/zuv_table_row.h"

#include <optional>

namespace zuv {

// The row F3 copies fields from: the one remembered with F3 in browse mode, else the last one
// saved, else, when the grid is first filled, the highest-numbered row.
class ZuvRowCopyMemory
{
public:
    // Binds the memory to a data set (for instance one order); another data set forgets the row.
    void open(const QVariant& dataSet);
    void seed(const QList<ZuvTableRow>& rows, const QString& numberKey);
    void remember(const ZuvTableRow& row);
    void saved(const ZuvTableRow& row);

    const QVariant& dataSet() const { return m_dataSet; }
    const std::optional<ZuvTableRow>& row() const;
    bool isExplicit() const { return m_explicit; }

private:
    void capture(const ZuvTableRow& row) const;

    // A seed is taken when the row is first read: the rows of the first seed since the memory
    // became empty, as an immediate seed would have taken them, without walking long lists that
    // nobody copies from.
    struct PendingSeed
    {
        QList<ZuvTableRow> rows;
        QString numberKey;
    };
    QVariant m_dataSet;
    mutable std::optional<ZuvTableRow> m_row;
    mutable std::optional<PendingSeed> m_pending;
    bool m_explicit = false;
};

} // namespace zuv
