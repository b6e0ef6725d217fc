#pragma once

// The operations of a goods document's items page that change or add many items on the server at
// once (prices, quantities, discounts, rounding, filling from the goods list or a bill of
// materials, the levelling of book prices) or write the items' prices into a price list, the copy
// of one item's fields to all others, and the item found by its bar code.
// Each runs as its choices, its form, a preview, the operator's Da/Ne and the apply.

#include "app/session/app_session.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace zuv {

using ZuvChoiceList = QList<QPair<QString, QString>>;

// One question with a choice among `choices` (code → label, first preselected), asked through the
// legacy one-parameter dialog; the chosen code, or nothing when it was closed. An empty list
// answers nothing without a dialog.
QCoro::Task<std::optional<QString>> zuvBusinessChoice(QWidget* context, AppSession session, QString title, ZuvChoiceList choices);

// The operation form's fields of an item operation, in display order. `defaults` is the server's
// "defaults" answer, `priceSource` the chosen price source and `listKind` the chosen price list's kind.
QVariantList zuvItemOperationFields(const QString& action, const QVariantMap& defaults, const AppSession& session,
                                    const QVariantMap& document, const QString& priceSource, const QString& listKind);

// dd.mm.yyyy of the three date parameters becomes yyyy-mm-dd; every other value travels as it is.
QVariantMap zuvItemOperationDates(QVariantMap parameters);

// Runs item operation `action` on `document` {VRSTA, SIFOJ, BROJ} under `title`; `rbr` is the
// selected item (0 for none). True once the server applied it; false on a cancel, a Ne, a failure
// (shown under "Operacija nije izvršena") or a context that is gone.
QCoro::Task<bool> showZuvItemOperation(QWidget* context, AppSession session, QString action, int rbr, QVariantMap document, QString title);

// The item fields a document kind lets the operator copy, read from its definition text: margin
// (position 19 "D"), discount (11 "D"), second discount (28 "1" or "2"), in that order.
ZuvChoiceList zuvCopyItemChoices(const QString& definition);

// Copies the chosen fields of item `rbr` to every other item; true once applied. Failures of the
// server calls reach the caller.
QCoro::Task<bool> showZuvCopyItemFields(QWidget* context, AppSession session, QString definition, int rbr, QVariantMap document);

// A value of the article information as its row's label shows it: dates dd.mm.yyyy, prices with 5
// decimals, amounts with 2, other numbers with 3, texts as they are.
QString zuvArticleValueText(const QString& label, const QJsonValue& value);

// "barcode": asks for a bar code and answers the number of the item that carries it. Failures are
// shown under `title` and answer nothing. "general_all" shows the selected item's article per
// warehouse and answers nothing.
QCoro::Task<std::optional<int>> showZuvItemInformation(QWidget* context, AppSession session, QString action, int rbr, QVariantMap document,
                                                       QString title);

} // namespace zuv
