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

// The current record of an area: the row at the record number, or the blank record.
ZuvRecord currentRecord(ZuvRuntime& rt, const QString& alias)
{
    rt.ensureArea(ZuvValue(alias));
    return rt.area(ZuvValue(alias)).currentRecord();
}

ZuvValue fieldOf(const ZuvRecord& record, const char* name)
{
    const ZuvValue* v = record ? record->find(QString::fromLatin1(name)) : nullptr;
    return v ? *v : ZuvValue();
}

ZuvValue pair(const char* field, const ZuvValue& value)
{
    return ZuvValue(zuvNewArray({ZuvValue(field), value}));
}

bool unitPrintsDescriptions(ZuvRuntime& rt, const ZuvValue& unit)
{
    ZuvValue code = unit;
    if (code.isNil()) {
        const QString alias = zuvValueText(rt.context().get(QStringLiteral("A_RU"))).toUpper();
        if (!rt.hasArea(alias))
            return false;
        code = fieldOf(currentRecord(rt, alias), "SIFOJ");
        if (!code.isText())
            return false;
    }
    const ZuvValue regbr = rt.call(QStringLiteral("SRCH_FLD"), {rt.context().get(QStringLiteral("A_OJ_SIF")),
                                                                 ZuvValue(QStringLiteral("O ") + zuvValueText(code)), ZuvValue("REGBR")});
    return regbr.isText() && regbr.text().size() > 15 && regbr.text().at(7) == QLatin1Char('D');
}

QString nameExpression(ZuvRuntime& rt, const ZuvArgs& a, const QString& codeFallback, size_t unitAt)
{
    const std::int64_t mode = zuvInteger(a.arg(0, ZuvValue(1)));
    const std::int64_t length = zuvInteger(a.arg(1, ZuvValue(13)));
    const std::int64_t width = zuvInteger(a.arg(2, ZuvValue(30)));
    const QString code = zuvValueText(a.arg(3, ZuvValue(codeFallback)));
    const ZuvValue unit = a.arg(unitAt);
    if (!unit.isNil() && unitPrintsDescriptions(rt, unit))
        return QStringLiteral("PADR(LEFT(&a_RUS->OPIS,37),%1)").arg(width);
    switch (mode) {
    case 1: return QStringLiteral("LEFT(%1,%2)").arg(code).arg(length);
    case 2: return QStringLiteral("PADR(LEFT(%1,%2)+\", \"+RNS(%1),%3)").arg(code).arg(length).arg(width);
    case 3: return QStringLiteral("PADR(ALLTRIM(%1)+\", \"+RNS(%1),%2)").arg(code).arg(width);
    case 4: return QStringLiteral("PADR(RNS(%1),%2)").arg(code).arg(width);
    default: return QString();
    }
}

} // namespace

void zuvReportNames(ZuvRuntime& runtime, const ZuvArray& names)
{
    runtime.registerFunction(QStringLiteral("RNS"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        return rt.call(QStringLiteral("SRCH_FLD"), {rt.context().get(QStringLiteral("A_R_SIF")),
                                                    ZuvValue(QStringLiteral("R ") + zuvValueText(a.arg(0))), ZuvValue("NAZIV"), ZuvValue(1)});
    });
    runtime.registerFunction(QStringLiteral("RETOJ_OPIS"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        return ZuvValue(unitPrintsDescriptions(rt, a.arg(0)));
    });
    runtime.registerFunction(QStringLiteral("RET_NAZIVI"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        return ZuvValue(nameExpression(rt, a, QStringLiteral("SIFRA"), 4));
    });
    runtime.registerFunction(QStringLiteral("SET_NAZIV"), [names](ZuvRuntime& rt, const ZuvArgs& a) {
        const std::int64_t position = zuvInteger(a.arg(4, ZuvValue(2)));
        if (position < 1 || position > std::int64_t(names->items.size()))
            throw ZuvError(QStringLiteral("Set_Naziv: pozicija van opsega"));
        names->items[size_t(position - 1)] = ZuvValue(nameExpression(rt, a, QStringLiteral("&a_RUS->SIFRA"), 5));
        return ZuvValue(0);
    });
}

void registerZuvDocumentBranch(ZuvRuntime& runtime)
{
    runtime.registerFunction(QStringLiteral("DOCUMENTBRANCH"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        if (a.size() > 1 || (a.size() == 1 && !a.at(0).isNil() && !a.at(0).isText()))
            throw ZuvError(QStringLiteral("DocumentBranch: očekivan naziv polja"));
        const QString field = a.has(0) ? a.at(0).text().toUpper() : QStringLiteral("NAZIV");
        static const QStringList kFields = {QStringLiteral("NAZIV"), QStringLiteral("ADRESA"), QStringLiteral("POSTA"),
                                            QStringLiteral("GLN"),   QStringLiteral("SIFPAR"), QStringLiteral("INTBRR"),
                                            QStringLiteral("TEL"),   QStringLiteral("IME")};
        if (!kFields.contains(field))
            throw ZuvError(QStringLiteral("DocumentBranch: nepodržano polje poslovnice"));
        QString alias = QStringLiteral("UNOS");
        if (rt.context().contains(QStringLiteral("A_RU")))
            alias = zuvValueText(rt.context().get(QStringLiteral("A_RU"))).toUpper();
        const ZuvRecord row = currentRecord(rt, alias);
        const ZuvValue partner = fieldOf(row, "SIFPP");
        const ZuvValue branch = fieldOf(row, "SIF_POSL");
        auto blank = [](const ZuvValue& v) { return v.isNil() || (v.isText() && v.text().trimmed().isEmpty()); };
        if (blank(partner) || blank(branch))
            return ZuvValue(QString());
        if (!partner.isText() || !branch.isText())
            throw ZuvError(QStringLiteral("DocumentBranch: neispravan ključ poslovnice"));
        const ZuvValue found = rt.call(QStringLiteral("SRCH_FLD"), {ZuvValue("S_PP_POSL"),
                                                                     ZuvValue(zuvNewArray({pair("SIFPP", partner), pair("SIFRA", branch)})),
                                                                     ZuvValue(field)});
        if (found.isNil())
            return ZuvValue(QString());
        if (!found.isText())
            throw ZuvError(QStringLiteral("DocumentBranch: očekivan tekst poslovnice"));
        QString text = found.text();
        while (!text.isEmpty() && text.back() == QLatin1Char(' '))
            text.chop(1);
        return ZuvValue(text);
    });
}

void zuvDocument(ZuvLocalEngine& engine, const ZuvRecord& context)
{
    ZuvRuntime& rt = engine.runtime();
    registerZuvDocumentBranch(rt);
    const ZuvRecord copy = context ? zuvNewRecord(context->fields()) : zuvNewRecord();
    const ZuvArray names = zuvNewArray(ZuvList(20, ZuvValue(QString())));
    rt.context().put(QStringLiteral("APRIKAZ"), ZuvValue(names));
    zuvReportNames(rt, names);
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
