#pragma once

// Pieces the partner report pages build alike: a labelled field, the representative and account
// lists, the footer table that holds the total row under the table's columns, and a modal drill-down.

#include "finance/reports/api/fin_api.h"
#include "finance/reports/fin_table_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QDialog;
class QTableView;
class QWidget;

namespace zuv {

// The field with its label above it.
// Opens the dialog modal to its window with the focus on `focus`, waits until it closes and lets it go.
QCoro::Task<void> finShowModal(QPointer<QDialog> dialog, QWidget* focus);
QWidget* finLabelled(const QString& label, QWidget* field, QWidget* parent);
// "Svi komercijalisti" and the list; the operator's own chosen when he is bound to him. True when bound.
bool finFillKomercijalisti(QComboBox* box, const QList<FinCode>& komercijalisti, const FinInitInfo& info);
// The accounts, the one with the code `chosen` selected (none when it is not among them).
void finFillKonta(QComboBox* box, const QList<FinCode>& konta, const QString& chosen);
// A one-row table under `table` that scrolls sideways with it; its model goes to `model`.
QTableView* finFooterTable(QWidget* parent, QTableView* table, FinTableModel** model);
// The footer's columns, widths and bold total texts; hidden without rows.
void finShowFooter(QTableView* footer, FinTableModel* model, const QList<FinTableModel::Column>& columns, const QStringList& totals, bool shown);

} // namespace zuv
