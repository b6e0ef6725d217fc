/*
 * Collects the open items of the bank statements in a posting group, has the operator answer them
 * in one dialog and stores the answers in the shared state. Each round asks the service about the
 * statements first, and the dialog opens only when questions came back. A failed statement is
 * noted in the state's rowProblems and left out of later rounds. The answers land in bankChoices
 * by row key, where the caller's identity function can pick them up.
 */
#include "auto_posting/auto_posting_bank_questions.h"

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "platform/app_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace zuv {

namespace {

QString sequenceText(const QJsonValue& sequence)
{
    // A sequence may arrive as text or as a number; both "7" and 7 give "7", so the answer is
    // filed under the same key either way.
    return sequence.isString() ? sequence.toString() : QString::number(sequence.toInteger());
}

// The questions and orders of every statement asked; a statement that cannot be asked keeps its
// failure as its problem, and the others are still asked.
struct Asked
{
    QJsonArray questions;
    QJsonArray orders;
};

QCoro::Task<bool> askStatements(AutoPostingHost& host, AutoPostingState& state, const QList<QVariantMap>& rows,
                                const std::function<ZuvRecord(const QVariantMap&)>& identity, Asked& asked)
{
    // The widget stands for the window during the awaits: once it is gone, the coroutine returns
    // false before writing into the state again.
    const QPointer<QWidget> guard(host.hostWidget());
    for (const QVariantMap& row : rows) {
        const QString key = AutoPostingApp::rowKey(row);
        if (row.value(QStringLiteral("source")).toString() != u"BANK" || state.rowProblems.contains(key))
            continue;
        try {
            const AutoPostingRepository gateway = host.api(QStringLiteral("BANK"));
            QCoro::Task<ZuvRecord> asking = gateway.call(QStringLiteral("prerequisites"), identity(row));
            const ZuvRecord answer = co_await asking;
            if (!guard)
                co_return false;
            const QJsonObject reply = apToJson(ZuvValue(answer)).toObject();
            const QString label = reply.value(QStringLiteral("vnal")).toString() + u'-'
                + reply.value(QStringLiteral("document")).toObject().value(QStringLiteral("number")).toString();
            asked.orders.append(QJsonObject{{"key", key}, {"label", label}, {"rows", reply.value(QStringLiteral("rows"))}});
            for (const QJsonValue& item : reply.value(QStringLiteral("bank_resolutions")).toArray()) {
                if (!item.isObject())
                    continue;
                QJsonObject question = item.toObject();
                question.insert(QStringLiteral("_document"), QStringLiteral("Nalog: ") + label);
                question.insert(QStringLiteral("_row_key"), key);
                // This key joins statement and item, so item 3 of row K becomes "K|3". The
                // dialog's answer is looked up by it, which keeps equal sequences of two
                // statements apart.
                question.insert(QStringLiteral("_key"), key + u'|' + sequenceText(question.value(QStringLiteral("sequence"))));
                asked.questions.append(question);
            }
        } catch (const AppError& e) {
            // A recorded problem also makes the next round skip this statement, because the loop
            // passes over rows whose key is in rowProblems.
            state.rowProblems.insert(key, e.message());
        }
    }
    co_return true;
}

} // namespace

QCoro::Task<bool> answerStatementQuestions(AutoPostingHost& host, AutoPostingState& state, QList<QVariantMap> rows,
                                           std::function<ZuvRecord(const QVariantMap&)> identity)
{
    const QPointer<QWidget> guard(host.hostWidget());
    for (;;) {
        Asked asked;
        QCoro::Task<bool> asking = askStatements(host, state, rows, identity, asked);
        if (!co_await asking)
            co_return false;
        if (asked.questions.isEmpty())
            co_return true;
        if (!guard)
            co_return false;
        const AutoPostingServices::BankReconciliation dialog =
            autoPostingNeeded(host.hostWidget(), &AutoPostingServices::bankReconciliation, "Predlog naloga — partneri i dokumenti");
        QCoro::Task<std::optional<QJsonObject>> answering = dialog(host.hostWidget(), state.session, asked.questions, asked.orders);
        const std::optional<QJsonObject> answer = co_await answering;
        if (!guard || !answer)
            co_return false;
        // Rules changed in the dialog settle items anew: every earlier answer goes, and the
        // statements are asked again.
        if (answer->contains(QStringLiteral("__rules_changed"))) {
            state.bankChoices.clear();
            continue;
        }
        for (const QJsonValue& value : std::as_const(asked.questions)) {
            const QJsonObject question = value.toObject();
            const QString itemKey = question.value(QStringLiteral("_key")).toString();
            if (!answer->contains(itemKey))
                continue;
            const QString rowKey = question.value(QStringLiteral("_row_key")).toString();
            // The stored choices are read back and extended, so several items of one statement add
            // up in one record; an item answered again replaces its earlier answer.
            QJsonObject choices = apToJson(state.bankChoices.value(rowKey)).toObject();
            choices.insert(sequenceText(question.value(QStringLiteral("sequence"))), answer->value(itemKey));
            state.bankChoices.insert(rowKey, apFromJson(choices));
        }
        co_return true;
    }
}

} // namespace zuv
