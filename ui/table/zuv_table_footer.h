#pragma once

// The totals under a grid: the sums of its numeric columns (or the debit, credit and saldo of a
// balance footer) over the owner's rows, with the row in edit and a pending new row counted in.

#include "ui/table/zuv_table_decimal.h"
#include "ui/table/zuv_table_row.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

struct ZuvTableState;

class ZuvTableFooter
{
public:
    explicit ZuvTableFooter(const ZuvTableState& state);

    // The footer text of `column`, computed first when the rows changed since.
    QString text(int column);
    // The rows or the row in edit changed: the texts are computed again when next asked.
    void markDirty() { m_dirty = true; }
    bool isDirty() const { return m_dirty; }
    void recompute();
    // True while a long list's sums are to be taken afresh: longer than a frame, so the rows
    // show first and the totals follow.
    bool comesLater() const;
    // How often the sums were computed: once per change of the rows, never per paint.
    int computations() const { return m_computations; }

private:
    void addToSums(const ZuvTableRow& row, QList<ZuvDecimalSum>& sums, bool negate) const;

    const ZuvTableState& m_s;
    // The sums over the owner's rows, kept from one set of rows to the next: a change of a few
    // rows only adjusts them.
    QList<ZuvTableRow> m_sumRows;
    QStringList m_sumKeys;
    QList<ZuvDecimalSum> m_sums;
    std::optional<QString> m_sumMarked;
    bool m_sumValid = false;
    bool m_dirty = true;
    int m_computations = 0;
    QStringList m_texts;
};

} // namespace zuv
