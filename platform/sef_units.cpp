/*
 * Holds two fixed tables, each built on its first use and then kept for the rest of the program:
 * the list of dispatch units and a map from legacy unit texts to codes. The lookup by code walks
 * the list and hands out a pointer into it, so the caller must not free it. The two tables are
 * filled independently, so a unit added to one is not known to the other.
 */
#include "platform/sef_units.h"

#include <QHash>

namespace zuv {

const QList<SefUnit>& sefDispatchUnits()
{
    static const QList<SefUnit> units = [] {
        const struct
        {
            const char* code;
            const char* zuv;
            const char* name;
        } table[] = {
            {"H87", "kom", "Komad"}, {"KGM", "kg", "Kilogram"}, {"GRM", "g", "Gram"}, {"MTR", "m", "Metar"},
            {"LTR", "l", "Litar"}, {"TNE", "t", "Tona"}, {"MTK", "m2", "Kvadratni metar"},
            {"MTQ", "m3", "Kubni metar"}, {"KMT", "km", "Kilometar"}, {"HUR", "h", "Sat"}, {"DAY", "dan", "Dan"},
            {"MON", "mes", "Mesec"}, {"ANN", "god", "Godina"}, {"PR", "par", "Par"}, {"MIN", "", "Minut"},
            {"SEC", "", "Sekund"}, {"KWH", "", "Kilovat-sat"}, {"KWT", "", "Kilovat"}, {"ACT", "", "Aktivnost"},
            {"H18", "", "Hektar"}, {"H16", "", "Ar (kvadratni dekametar)"}, {"CMK", "", "Kvadratni centimetar"},
            {"XKI", "", "Set / komplet artikala"}, {"KT", "", "Komplet"},
        };
        QList<SefUnit> list;
        for (const auto& row : table) {
            const QString code = QString::fromLatin1(row.code);
            const QString zuv = QString::fromUtf8(row.zuv);
            // A row with an empty short label shows its code instead: MIN is listed as "MIN",
            // while H87 keeps "kom".
            list.append({code, zuv.isEmpty() ? code : zuv, QString::fromUtf8(row.name)});
        }
        return list;
    }();
    return units;
}

const SefUnit* sefDispatchUnit(const QString& code)
{
    for (const SefUnit& unit : sefDispatchUnits())
        if (unit.code == code)
            return &unit;
    return nullptr;
}

QString sefUnitCode(const QString& legacyUnit)
{
    static const QHash<QString, QString> codes = [] {
        QHash<QString, QString> table;
        // Texts must be entered in capitals, because the lookup below capitalises its key first; a
        // lower-case entry would never match.
        const auto add = [&table](std::initializer_list<const char*> texts, const char* code) {
            for (const char* text : texts)
                table.insert(QString::fromUtf8(text), QString::fromLatin1(code));
        };
        add({"KOM", "KOM.", "KOMAD", "KOMADA", "PCS"}, "H87");
        add({"KG"}, "KGM");
        add({"G"}, "GRM");
        add({"M", "MET"}, "MTR");
        add({"L", "LIT"}, "LTR");
        add({"T"}, "TNE");
        add({"M2", "M²"}, "MTK");
        add({"M3", "M³"}, "MTQ");
        add({"KM"}, "KMT");
        add({"H", "SAT"}, "HUR");
        add({"DAN"}, "DAY");
        add({"MES"}, "MON");
        add({"GOD"}, "ANN");
        add({"PAR"}, "PR");
        return table;
    }();
    // So " kom " becomes "KOM" and gives "H87". A text that is already a code, such as "kgm",
    // finds no entry and comes back as "KGM" through the default value.
    const QString key = legacyUnit.trimmed().toUpper();
    return codes.value(key, key);
}

} // namespace zuv
