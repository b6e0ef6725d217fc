#pragma once

// The small dialogs of the finance window, each opened over `context` and answered from the
// keyboard (Enter the filled action, Esc the other).

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

class QWidget;

namespace zuv {

// The text a failure shows in the window: an AppError's message, else what() without a leading
// "Exception: ".
QString finErrorText(const std::exception& e);

// A message titled "Finansijsko" with "U redu".
QCoro::Task<void> finMessage(QWidget* context, QString text);
// A question answered "Da" (true) or with the cancel text.
QCoro::Task<bool> finConfirm(QWidget* context, QString title, QString text, QString cancelText);
// The running total up to an item: the debit, credit and balance texts, in that order.
QCoro::Task<void> showFinItemTotal(QWidget* context, QString title, QStringList amounts);
// The item fields to copy to every item of the order (BRDOK, VK, DATUM, DATVAL in the order they
// were ticked); none when cancelled.
QCoro::Task<QStringList> askFinCopyFields(QWidget* context);
// The bank statement whose PDF to show, by its position among the labels; none when cancelled.
QCoro::Task<std::optional<int>> chooseFinBankPdf(QWidget* context, QStringList labels);
// The e-invoices an officialising order would post twice: whether to go on.
QCoro::Task<bool> confirmFinEracDuplicates(QWidget* context, QStringList lines);

} // namespace zuv
