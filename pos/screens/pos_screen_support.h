#pragma once

#include "app/session/app_session.h"
#include "ui/table/zuv_table_config.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <QSize>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

// What the point-of-sale screens share: the money and status cells, row conversion for the
// grids, the error line and the small choice dialogs.
class QDialog;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::pos {

// An amount cell: grouped by threes with two decimals ("1 234.50"); a missing or empty value is
// 0.00 and a text that is no number stays as it is.
QString posMoneyText(const QVariant& value);

// The label of a receipt status; an unknown code shows as it is, no code as empty text.
QString posStatusText(const QString& code);

// The amount of a receipt line: the line's own fixed total when it has one, else quantity × price,
// exact and rounded to two decimals; empty when a number cannot be read.
QString posLineAmount(const ZuvTableRow& row);

// A reply's list as grid rows.
QList<ZuvTableRow> posGridRows(const QJsonValue& value);

ZuvTableColumn posColumn(const char* key, const char* title, double width);

// The thin running bar shown while a screen waits for the service.
ZuvBusyIndicator* posProgressBar(QWidget* parent);

// The red error line under a screen's title; hidden while empty.
QLabel* posErrorLine(QWidget* parent);
void posShowError(QLabel* line, const std::optional<QString>& text);

// A list of labels to choose one from (Enter takes the marked one, Esc closes); the index of
// the chosen label, none when closed without a choice.
// The frame a point-of-sale dialog stands in: movable and resizable, its size remembered under
// the geometry id when closed with Ctrl held, which is also the dialog's help topic.
struct PosDialogFrame
{
    QString geometryId;
    QSize initialSize;
    QSize minimumSize;
    // A click beside the dialog closes it.
    bool dismissible = false;
};

// Shows the dialog in that frame over `context` and gives its result code; none when the frame
// was closed otherwise. `onAccepted` runs as the dialog is accepted, while it still stands.
QCoro::Task<std::optional<int>> posExecInFrame(QDialog* dialog, QWidget* context, AppSession session, PosDialogFrame frame,
                                                std::function<void()> onAccepted = {});

QCoro::Task<std::optional<int>> posChoose(QWidget* parent, QString title, QStringList labels);

// "PIN bezbednosnog elementa": four digits shown as bullets; "Nastavi" takes only four. The
// typed PIN, none when cancelled. Nothing keeps it after the send that asked for it.
QCoro::Task<std::optional<QString>> posAskFiscalPin(QWidget* parent);

// The device answered with something other than ordinary sales: "UPOZORENJE: " and the warning,
// closed only by "Razumem".
QCoro::Task<void> posFiscalWarning(QWidget* parent, QString warning);

// A plain notice under `title`, closed by "U redu" (Enter or Esc).
QCoro::Task<void> posNotice(QWidget* parent, QString title, QString text);

} // namespace zuv::pos
