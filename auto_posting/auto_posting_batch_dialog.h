#pragma once

// The one view of a batch: the proposal before the write ("Predlog knjiženja — …"), the result
// after it ("Rezultat knjiženja") and the group an undo would return. It changes nothing itself:
// it answers go on or stop, and opens the report of the rows it shows.
//
//   AutoPostingBatchView view;
//   view.rows = rows; view.readyCount = 2; view.targetLabel = QStringLiteral("prema Setup-u");
//   QDialog* dialog = autoPostingBatchDialog(parent, view);

#include "app/session/app_session.h"
#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>

#include <functional>

class QDialog;
class QWidget;

namespace zuv {

struct AutoPostingBatchView
{
    AppSession session;
    // Batch rows: document, partner, pib, destination, vnal, nalog, datum, operation, status.
    QList<QVariantMap> rows;
    int readyCount = 0;
    QString targetLabel;
    QString firmName;
    QString year;
    bool resultMode = false;
    bool undoMode = false;
    bool deleteGroup = false;
    bool showResult = true;
    // Without it the result mode's check box cannot be changed.
    std::function<void(bool)> onShowResultChanged;
    // A click on a row, or Enter on it, opens its document (the row and the review dialog); without
    // it rows open nothing. While one row is opening, another click opens no second one.
    std::function<QCoro::Task<void>(const QVariantMap& row, QDialog* review)> onOpenRow;
};

// The dialog's title for the view's mode.
QString autoPostingBatchTitle(const AutoPostingBatchView& view);
// "Dokumenata: n • …" for the view's mode.
QString autoPostingBatchSummary(const AutoPostingBatchView& view);
// A status split at ";" into trimmed, non-empty lines.
QString autoPostingStatusTooltip(const QString& status);

// Accepted: go on ("Nastavi", "Vrati"); rejected: stop. Deletes itself when closed.
QDialog* autoPostingBatchDialog(QWidget* parent, const AutoPostingBatchView& view);

} // namespace zuv
