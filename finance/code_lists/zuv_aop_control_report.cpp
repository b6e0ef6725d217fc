/*
 * Turns the results of a form's control rules into a titled PDF table, with the rows built apart
 * from the drawing so they can be checked on their own.
 */
#include "finance/code_lists/zuv_aop_control_report.h"

#include "app/export/zuv_browse_export.h"

namespace zuv {

QString aopControlTitle(const QString& form, const QString& formName)
{
    return QStringLiteral("Kontrola AOP (") + form + QStringLiteral(": ") + formName + u')';
}

QString aopControlFileName(const QString& form)
{
    return QStringLiteral("Kontrola_AOP_") + form + QStringLiteral(".pdf");
}

QList<QStringList> aopControlRows(const QList<aop::AopRuleResult>& results)
{
    QList<QStringList> rows;
    for (const aop::AopRuleResult& r : results)
        rows.append(r.values());
    // No results means that no rule failed. The row is padded to six cells to match the columns.
    if (rows.isEmpty())
        rows.append({QString(), QStringLiteral("Ispravno"), QStringLiteral("Logička i numerička kontrola ispravna"), QString(),
                     QString(), QString()});
    return rows;
}

QByteArray aopControlPdf(const QString& form, const QString& formName, const QList<aop::AopRuleResult>& results)
{
    // The six widths add up to 100, one for each key in the order of values().
    return buildZuvBrowsePdf(aopControlTitle(form, formName), aop::AopRuleResult::keys(), ZuvExportListRows(aopControlRows(results)),
                             QList<qreal>{6, 12, 25, 24, 21, 12});
}

} // namespace zuv
