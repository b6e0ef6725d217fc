#include "legacy/reports/zuv_document_print.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_local_engine.h"

namespace zuv {

namespace {

ZuvValue contextValue(const ZuvRecord& context, const char* key)
{
    const ZuvValue* value = context ? context->find(QString::fromLatin1(key)) : nullptr;
    return value && !value->isNil() ? *value : ZuvValue(QString());
}

} // namespace

void zuvDocument(ZuvLocalEngine& engine, const ZuvRecord& context)
{
    ZuvRuntime& rt = engine.runtime();
    const ZuvRecord copy = context ? zuvNewRecord(context->fields()) : zuvNewRecord();
    if (!rt.hasFunction(QStringLiteral("CNT_TOKEN"))) {
        rt.registerFunction(QStringLiteral("CNT_TOKEN"), [](ZuvRuntime&, const ZuvArgs& a) {
            const QString text = a.has(0) ? zuvValueText(a.at(0)) : QString();
            if (text.isEmpty())
                return ZuvValue(0);
            const QString separator = a.has(1) ? zuvValueText(a.at(1)) : QStringLiteral("\n");
            if (separator.isEmpty())
                return ZuvValue(qint64(text.size()));
            return ZuvValue(qint64(text.count(separator) + 1));
        });
    }
    rt.registerFunction(QStringLiteral("CBDEXTRACT"), [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() != 3 || !a.at(0).isText() || !a.at(1).isText() || !a.at(2).isText())
            throw ZuvError(QStringLiteral("cBDExtract zahteva tekstualne parametre"));
        const QString& text = a.at(0).text();
        const QString& start = a.at(1).text();
        const QString& end = a.at(2).text();
        const qsizetype from = text.indexOf(start);
        const QString before = from < 0 ? QString() : text.left(from);
        const qsizetype to = text.indexOf(end);
        // The rest begins after the whole end marker, so none of a longer marker is left over.
        const QString after = to < 0 ? text : text.mid(to + std::max<qsizetype>(end.size(), 1));
        return ZuvValue(before + after);
    });
    rt.registerFunction(QStringLiteral("MEMO_TRAN"), [copy](ZuvRuntime&, const ZuvArgs&) { return contextValue(copy, "memo"); });
    rt.registerFunction(QStringLiteral("MEMO_LINE"), [copy](ZuvRuntime&, const ZuvArgs&) {
        const QString memo = zuvValueText(contextValue(copy, "memo"));
        if (memo.trimmed().isEmpty())
            return ZuvValue(0);
        return ZuvValue(qint64(memo.count(QLatin1Char('\n')) + 1));
    });
    rt.registerFunction(QStringLiteral("GETZR"), [copy](ZuvRuntime&, const ZuvArgs&) { return contextValue(copy, "bank_text"); });
    rt.registerFunction(QStringLiteral("CDMPROM"), [copy](ZuvRuntime&, const ZuvArgs&) { return contextValue(copy, "promet_text"); });
    rt.registerFunction(QStringLiteral("TIP_OJ"), [&engine](ZuvRuntime&, const ZuvArgs&) {
        return engine.option(QStringLiteral("TIP_OJ_LOCAL"), ZuvValue(QString()));
    });
}

} // namespace zuv
