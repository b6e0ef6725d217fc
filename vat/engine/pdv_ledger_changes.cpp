/*
 * Indexes the snapshot's ledger rows by VNAL, NALOG and RBR, finds the row of each result item by
 * the same key and collects the fields that differ. The index holds row positions, and a row's
 * text is parsed again when its item is compared. Entries follow the order of the result's ledger,
 * and an item without differences adds none. An unknown key ends the whole comparison with an
 * error.
 */
#include "vat/engine/pdv_ledger_changes.h"

#include "legacy/interpreter/zuv_error.h"
#include "vat/engine/pdv_json_text.h"
#include "legacy/interpreter/zuv_value.h"

#include <QHash>

#include <optional>

namespace zuv {

ZuvJsonList pdvLedgerChanges(const PdvSnapshot& snapshot, const PdvCalculationResult& result)
{
    const ZuvJsonList prints = snapshot.fingerprints();
    const auto parsedRow = [&](size_t i) -> std::optional<ZuvJsonMap> {
        try {
            ZuvJsonValue row = zuvParseJson(snapshot.ledger[i]);
            if (row.isMap())
                return row.map();
        } catch (const ZuvJsonFormatError&) {
            // a row that is no JSON object reads as none
        }
        return std::nullopt;
    };
    // Each snapshot row's place by its key; a changed row is read again from its text.
    QHash<QString, size_t> index;
    // The separator character keeps neighbouring parts apart, so "1" and "23" do not give the same
    // key as "12" and "3". Of two rows with one key, the later replaces the earlier.
    index.reserve(qsizetype(snapshot.ledger.size()));
    for (size_t i = 0; i < snapshot.ledger.size(); ++i) {
        const std::optional<ZuvJsonMap> item = parsedRow(i);
        if (item)
            index.insert(pdvJsonText(*item, "VNAL") + u'\x1f' + pdvJsonText(*item, "NALOG") + u'\x1f' + pdvJsonText(*item, "RBR"), i);
    }
    const auto valueText = [](const ZuvValue* v) { return v ? zuvDisplayText(*v) : QString(); };
    ZuvJsonList out;
    for (const ZuvRecord& item : result.ledger()) {
        const ZuvValue* rbr = item->find(u"RBR");
        // A numeric RBR is written by its number's own toString, to match the digits the index
        // took from the JSON.
        const QString rbrText = rbr && rbr->isNumber() ? rbr->number().toString() : valueText(rbr).trimmed();
        const QString key = valueText(item->find(u"VNAL")) + u'\x1f' + valueText(item->find(u"NALOG")) + u'\x1f' + rbrText;
        const auto found = index.constFind(key);
        if (found == index.constEnd())
            throw ZuvError(QStringLiteral("Obračun je proizveo nepoznat GLK ključ."));
        const ZuvJsonMap before = parsedRow(*found).value_or(ZuvJsonMap());
        ZuvJsonMap values;
        for (const char* field : {"POPDV_STAV", "OSN_POR", "OSN_PORP", "SEF"}) {
            const ZuvValue* now = item->find(QString::fromLatin1(field));
            if (!now)
                continue;
            // Amounts are compared as numbers, so 100 against "100.00" is no change, and an empty
            // old text counts as 0. A new value that is not a number is reported whatever the old
            // one was.
            if (QByteArray(field).startsWith("OSN_")) {
                const QString was = pdvJsonText(before, field).trimmed();
                const ZuvNumber old = ZuvNumber::parse(was.isEmpty() ? QStringLiteral("0") : was);
                if (now->isNumber() && now->number().compareTo(old) == 0)
                    continue;
                values.set(QLatin1String(field), now->isNumber() ? now->number().toString() : valueText(now));
            } else {
                const QString text = valueText(now);
                if (text == pdvJsonText(before, field))
                    continue;
                values.set(QLatin1String(field), text);
            }
        }
        if (values.isEmpty())
            continue;
        // Checked after the comparison, so an odd RBR on an unchanged item raises no error.
        if (!rbr || !rbr->isNumber() || rbr->number().round(0).compareTo(rbr->number()) != 0)
            throw ZuvError::argument(QStringLiteral("Očekivan ceo broj"));
        ZuvJsonMap change;
        change.set(QStringLiteral("VNAL"), *before.find(QStringLiteral("VNAL")));
        change.set(QStringLiteral("NALOG"), *before.find(QStringLiteral("NALOG")));
        change.set(QStringLiteral("RBR"), qint64(rbr->number().toString().toLongLong()));
        change.set(QStringLiteral("fingerprint"), *found < prints.size() ? prints[*found] : ZuvJsonValue());
        change.set(QStringLiteral("values"), values);
        out.push_back(change);
    }
    return out;
}

} // namespace zuv
