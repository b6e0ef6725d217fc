/*
 * Turns the grid's rows into one footer text per column, on demand: text() runs recompute() when
 * the rows were marked dirty. The base sums over the owner's rows are kept with a copy of those
 * rows, so the next run can subtract a row's old state and add its new one instead of walking the
 * list again. A second set of sums, copied from the base, takes in the pending new row and the row
 * in edit, and the texts are made from that set.
 */
#include "ui/table/zuv_table_footer.h"

#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table_balance.h"
#include "ui/table/zuv_table_state.h"

namespace zuv {

// The state is held by reference, so it must outlive the footer.
ZuvTableFooter::ZuvTableFooter(const ZuvTableState& state)
    : m_s(state)
{
}

// Expects sums[k] to belong to m_sumKeys[k], so recompute() sets the keys before it calls this.
void ZuvTableFooter::addToSums(const ZuvTableRow& row, QList<ZuvDecimalSum>& sums, bool negate) const
{
    if (m_s.params.markedDocument && !m_s.isMarkedDocument(row))
        return;
    // One walk through the row's fields is cheaper than a look-up per summed column.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString& key = it.key();
        for (qsizetype k = 0; k < m_sumKeys.size(); ++k) {
            if (key.size() == m_sumKeys[k].size() && key == m_sumKeys[k]) {
                sums[k].addFooterValue(it.value(), negate);
                break;
            }
        }
    }
}

void ZuvTableFooter::recompute()
{
    m_dirty = false;
    m_texts.clear();
    if (!m_s.params.showFooter)
        return;
    const QString numberKey = m_s.config.numberKey.isEmpty() ? QStringLiteral("RBR") : m_s.config.numberKey.toUpper();
    auto fixedText = [&](int i) { return m_s.params.footerTexts && i < m_s.params.footerTexts->size(); };
    QStringList keys;
    for (int i = 0; i < m_s.gridColumns; ++i) {
        const ZuvTableColumn& col = m_s.column(i);
        if (fixedText(i))
            continue;
        if (m_s.params.balanceFooter) {
            // Any one of the three columns needs both sums, as BRDOK shows their difference; the
            // doubles are removed below.
            if (col.key == u"DUG" || col.key == u"POT" || col.key == u"BRDOK") {
                keys << QStringLiteral("DUG") << QStringLiteral("POT");
            }
        } else if (col.numeric && col.key.toUpper() != numberKey) {
            keys << col.key;
        }
    }
    keys.removeDuplicates();

    // Sums over the owner's rows: adjusted for the rows that changed since the last time, or taken
    // afresh when too much changed.
    const bool sameShape = m_sumValid && keys == m_sumKeys && m_sumMarked == m_s.params.markedDocument &&
                           m_sumRows.size() == m_s.rows.size();
    QList<int> changed;
    bool full = !sameShape;
    if (!full) {
        for (int i = 0; i < m_s.rows.size(); ++i) {
            if (!m_s.rows[i].isSharedWith(m_sumRows[i])) {
                changed.append(i);
                // Adjusting costs two walks per changed row. With 100 rows the limit is 100 / 4 +
                // 1 = 26, so the 27th changed row switches to a full sum.
                if (changed.size() > m_s.rows.size() / 4 + 1) {
                    full = true;
                    break;
                }
            }
        }
    }
    if (full || !changed.isEmpty())
        ++m_computations;
    m_sumKeys = keys;
    if (full) {
        m_sums = QList<ZuvDecimalSum>(keys.size());
        for (const ZuvTableRow& row : m_s.rows)
            addToSums(row, m_sums, false);
    } else {
        for (int i : changed) {
            addToSums(m_sumRows[i], m_sums, true);
            addToSums(m_s.rows[i], m_sums, false);
        }
    }
    m_sumRows = m_s.rows;
    m_sumMarked = m_s.params.markedDocument;
    m_sumValid = true;

    // The rows the operator sees: a pending new row and the working row of the row in edit.
    QList<ZuvDecimalSum> sums = m_sums;
    const int pos = m_s.newRow ? qBound(0, m_s.newRowPos.value_or(int(m_s.rows.size())), int(m_s.rows.size())) : -1;
    // A new row that is itself in edit is counted through its working row below, not twice.
    if (m_s.newRow && m_s.editRow != pos)
        addToSums(*m_s.newRow, sums, false);
    if (m_s.editRow >= 0 && m_s.working) {
        // editRow counts displayed rows, so owner rows after the new row are shifted by one: with
        // the new row at 2, displayed row 4 is owner row 3.
        if (m_s.editRow != pos)
            addToSums(m_s.rows.value(m_s.newRow && m_s.editRow > pos ? m_s.editRow - 1 : m_s.editRow), sums, true);
        addToSums(*m_s.working, sums, false);
    }
    auto sumOf = [&](const QString& key) {
        const qsizetype k = m_sumKeys.indexOf(key);
        return k < 0 ? ZuvNumber() : sums[k].result();
    };
    auto total = [&](const ZuvTableColumn& col) {
        const ZuvNumber sum = sumOf(col.key);
        if (zuvIsQuantityColumn(col.key, col.title))
            return zuvQuantity(sum.toString());
        return zuvFooterAmountText(sum);
    };
    for (int i = 0; i < m_s.gridColumns; ++i) {
        const ZuvTableColumn& col = m_s.column(i);
        if (fixedText(i)) {
            m_texts.append(m_s.params.footerTexts->at(i));
            continue;
        }
        QString text;
        if (m_s.params.balanceFooter) {
            if (col.key == u"DUG" || col.key == u"POT") {
                text = total(col);
            } else if (col.key == u"BRDOK") {
                // DUG minus POT: 100 and 40 give 60, the reverse gives -60.
                text = zuvSaldoText(sumOf(QStringLiteral("DUG")) - sumOf(QStringLiteral("POT")));
            } else if (m_s.params.footerLabelKey.isEmpty()) {
                text = i == 0 ? QStringLiteral("Ukupno") : QString();
            } else {
                text = col.key == m_s.params.footerLabelKey ? QStringLiteral("Ukupno:") : QString();
            }
        } else if (!col.numeric || col.key.toUpper() == numberKey) {
            text = i == 0 ? QStringLiteral("Ukupno") : QString();
        } else {
            text = total(col);
        }
        m_texts.append(text);
    }
}
QString ZuvTableFooter::text(int column)
{
    if (m_dirty)
        recompute();
    return m_texts.value(column);
}

bool ZuvTableFooter::comesLater() const
{
    // A few changed cells in a long list do not count, since they only adjust the kept sums; a
    // first sum or another row count does, from 20001 rows on.
    return m_dirty && m_s.rows.size() > 20000 && (!m_sumValid || m_sumRows.size() != m_s.rows.size());
}

} // namespace zuv
