/*
 * Reads the device's document number mask from its INI text and uses it to take document numbers
 * apart, put them together and propose the next one. zevaLoadBrojMask finds the file, parses it
 * and looks the mask up. ZevaBrojMask cuts the mask into runs once, in its constructor, and parse,
 * yearMatches and format work from the parts, widths and pattern kept there. zevaSuggestNextNumber
 * filters the rows through parse and yearMatches, then hands the highest number plus one to
 * format.
 */
#include "zeva/zeva_broj_mask.h"

#include "app/session/zuv_device_config.h"
#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"
#include "zeva/zeva_row.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zuv {

// A later value for the same key replaces an earlier one, also when its section is opened a second
// time.
ZevaIni zevaParseIni(const QString& text, ZevaIniBareLines bare)
{
    ZevaIni ini;
    QString section;
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    for (QString line : text.split(lineBreak)) {
        line = line.trimmed();
        // trimmed() leaves a byte order mark in place, and with one in front a first line such as
        // "[GENERAL]" would not be seen as a header.
        while (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // A value therefore cannot hold a semicolon: "x = a;b" gives "a". The line cannot become
        // empty here, since one starting with ";" was skipped above.
        if (const qsizetype cut = line.indexOf(u';'); cut >= 0)
            line = line.left(cut).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            ini[section];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            if (bare == ZevaIniBareLines::ToList && !section.isEmpty()) {
                QString& list = ini[section][QStringLiteral("lista")];
                list = list.isEmpty() ? line : list + u',' + line;
            }
            continue;
        }
        ini[section].insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return ini;
}

QString zevaIniValue(const ZevaIni& ini, const QStringList& sections, const QStringList& keys)
{
    // The section order outranks the key order: every key is tried in the first section before the
    // second is looked at.
    for (const QString& s : sections) {
        const auto section = ini.constFind(s.trimmed().toLower());
        if (section == ini.constEnd())
            continue;
        for (const QString& k : keys) {
            const QString v = section->value(k.trimmed().toLower()).trimmed();
            if (!v.isEmpty())
                return v;
        }
    }
    return {};
}

QString zevaDeviceIniPath()
{
    // The file the session was opened with (a registration's own copy, or the per-user one when
    // the shared folder is not writable); before any session, the shared data folder's.
    const QString active = ZuvDeviceConfig::activeIniPath();
    return active.isEmpty() ? QDir(paths::programData()).filePath(QStringLiteral("ZUVWEB/Data/ROZERAD.INI")) : active;
}

QString zevaLoadBrojMask()
{
    const QString fallback = QStringLiteral("MMMM/BBBBB-GGGG");
    QFile file(zevaDeviceIniPath());
    if (!file.exists())
        return fallback;
    // A file that is there but cannot be read is a failure, not the default mask: the
    // operator's own mask would be silently replaced.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("ROZERAD.INI nije moguće pročitati: ") + file.errorString());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError())
        throw AppError(QStringLiteral("ROZERAD.INI nije ispravan UTF-8 tekst."));
    const QString mask = zevaIniValue(zevaParseIni(text), {QStringLiteral("GENERAL")}, {QStringLiteral("broj_mask")});
    return mask.isEmpty() ? fallback : mask;
}

// Cuts the mask into runs of one repeated letter and stretches of fixed text, and builds the
// pattern alongside. "MMMM/BBBBB-GGGG" gives five parts, widths 4, 5 and 4, and in effect the
// pattern ^(.{1,4})/(\d{1,5})-(\d{1,4})$. A run's length is an upper limit, so "01/7-2025" fits
// too.
ZevaBrojMask::ZevaBrojMask(const QString& mask)
{
    const auto isField = [](QChar c) { return c == u'M' || c == u'B' || c == u'G'; };
    qsizetype i = 0;
    m_pattern = QStringLiteral("^");
    while (i < mask.size()) {
        qsizetype j = i + 1;
        if (isField(mask[i])) {
            while (j < mask.size() && mask[j] == mask[i])
                ++j;
        } else {
            while (j < mask.size() && !isField(mask[j]))
                ++j;
        }
        Part part{isField(mask[i]) ? mask[i] : QChar(u'F'), mask.mid(i, j - i)};
        const int run = int(part.text.size());
        if (part.kind == u'M') {
            m_magacinWidth = std::max(m_magacinWidth, run);
            m_pattern += QStringLiteral("(.{1,%1})").arg(run);
        } else if (part.kind == u'B') {
            m_brojWidth = std::max(m_brojWidth, run);
            m_pattern += QStringLiteral("(\\d{1,%1})").arg(run);
        } else if (part.kind == u'G') {
            m_godinaWidth = std::max(m_godinaWidth, run);
            m_pattern += QStringLiteral("(\\d{1,%1})").arg(run);
        } else {
            // Fixed text may hold characters that mean something in a pattern, such as a dot;
            // escaped, they match just themselves.
            m_pattern += QRegularExpression::escape(part.text);
        }
        m_parts.append(part);
        i = j;
    }
    m_pattern += u'$';
}

bool ZevaBrojMask::hasKind(QChar kind) const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [kind](const Part& p) { return p.kind == kind; });
}

std::optional<ZevaBrojMask::Number> ZevaBrojMask::parse(const QString& text) const
{
    const QRegularExpression re(m_pattern);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    Number n;
    int group = 0;
    for (const Part& p : m_parts) {
        if (p.kind == u'F')
            continue;
        // Groups are numbered from 1 in the order of the M, B and G runs; fixed text opens no
        // group and must not move the counter.
        const QString value = m.captured(++group).trimmed();
        (p.kind == u'M' ? n.magacin : p.kind == u'B' ? n.broj : n.godina) = value;
    }
    // A mask without B can match and still give no number: "01-2025" under "MMMM-GGGG".
    if (n.broj.isEmpty())
        return std::nullopt;
    return n;
}

// A mask without G puts no limit on the year. GG compares the last two digits ("25" for 2025),
// while GGGG wants the whole year, so "25" does not match 2025 there.
bool ZevaBrojMask::yearMatches(const QString& godina, const QString& posGod) const
{
    if (m_godinaWidth < 1)
        return true;
    if (godina.trimmed().isEmpty())
        return false;
    const QString year = posGod.trimmed();
    if (m_godinaWidth <= 2 && year.size() >= 2)
        return godina == year.right(2);
    return godina == year.rightJustified(m_godinaWidth, u'0');
}

// Joins the parts in mask order. The number goes in as given, without zeros in front; the caller
// pads it, as zevaSuggestNextNumber does.
QString ZevaBrojMask::format(const QString& brojIn, const QString& magacinIn, const QString& godinaIn) const
{
    const QString broj = brojIn.trimmed();
    const QString magacin = magacinIn.trimmed();
    const QString godina = godinaIn.trimmed();
    if (m_magacinWidth > 0 && magacin.size() > m_magacinWidth)
        throw AppError(QStringLiteral("Šifra magacina \"%1\" je duža od dozvoljene dužine u broj_mask (%2).").arg(magacin).arg(m_magacinWidth));
    if (broj.size() > m_brojWidth)
        throw AppError(QStringLiteral("Sledeći broj \"%1\" je duži od dozvoljene dužine u broj_mask (%2).").arg(broj).arg(m_brojWidth));
    QString out;
    // GG takes the year's last two digits, 2025 as "25"; a run of three or more takes the whole
    // year, filled with zeros in front where it is shorter.
    for (const Part& p : m_parts) {
        if (p.kind == u'M')
            out += magacin;
        else if (p.kind == u'B')
            out += broj;
        else if (p.kind == u'G')
            out += (p.text.size() >= 3 || godina.size() < 2) ? godina.rightJustified(p.text.size(), u'0') : godina.right(2);
        else
            out += p.text;
    }
    return out;
}

namespace {

// Warehouse codes are right-aligned numbers in the register ("   1") and written with zeros in a
// number ("01"): both name warehouse 1. Other codes are compared as written.
bool sameWarehouse(const QString& a, const QString& b)
{
    const QString x = a.trimmed();
    const QString y = b.trimmed();
    if (x == y)
        return true;
    bool xNumber = false;
    bool yNumber = false;
    const qint64 xv = x.toLongLong(&xNumber);
    const qint64 yv = y.toLongLong(&yNumber);
    // A failed conversion gives 0, so both flags are needed: without them "A1" and "0" would count
    // as one warehouse.
    return xNumber && yNumber && xv == yv;
}

} // namespace

QString zevaSuggestNextNumber(const ZevaBrojMask& mask, const QList<ZevaRow>& rows, const QString& posGod, const QString& magacin,
                              bool receipt)
{
    if (!mask.hasKind(u'B'))
        throw AppError(QStringLiteral("ROZERAD.INI [GENERAL] broj_mask mora da sadrži bar slovo B za broj dokumenta."));
    const QString wanted = magacin.trimmed();
    QString chosen = wanted;
    // Starting from 0 means a number 0 is never taken as the highest, and an empty register leads
    // to 1.
    qint64 highest = 0;
    int width = 0;
    const QStringList rawKeys = receipt ? QStringList{QStringLiteral("p_brdok"), QStringLiteral("brdok"), QStringLiteral("broj")}
                                        : QStringList{QStringLiteral("o_brdok"), QStringLiteral("brdok"), QStringLiteral("broj")};
    for (const ZevaRow& row : rows) {
        // Receipts and the other documents are numbered apart, so rows of the other kind are left
        // out.
        if (ZevaRow::isReceiptBox(row.box) != receipt)
            continue;
        QStringList candidates;
        if (!row.broj.isEmpty())
            candidates.append(row.broj);
        for (const QString& k : rawKeys) {
            const QString v = ZevaRow::first(row.raw, {k});
            if (!v.isEmpty() && !candidates.contains(v))
                candidates.append(v);
        }
        for (const QString& c : candidates) {
            const auto n = mask.parse(c);
            if (!n || !mask.yearMatches(n->godina, posGod))
                continue;
            // A mask without M gives no warehouse, so the row's own code stands in.
            const QString warehouse = n->magacin.isEmpty() ? row.sifoj.trimmed() : n->magacin;
            if (mask.hasKind(u'M') && !wanted.isEmpty() && !sameWarehouse(warehouse, wanted))
                continue;
            bool ok = false;
            const qint64 value = n->broj.toLongLong(&ok);
            // On equal numbers the first one met decides the width and the warehouse.
            if (!ok || value <= highest)
                continue;
            highest = value;
            width = int(n->broj.size());
            // The series goes on as it is written (warehouse 1 of "01/00041-2026" stays "01").
            if (!warehouse.isEmpty() && (wanted.isEmpty() || n->magacin == warehouse))
                chosen = warehouse;
        }
    }
    // Reached with no wanted warehouse and no matching row to take one from.
    if (mask.hasKind(u'M') && chosen.isEmpty())
        throw AppError(QStringLiteral("Maska broj_mask sadrži M za magacin. Izaberite magacin pre predloga broja."));
    // The next number keeps the width of the one it follows.
    const QString next = QString::number(highest + 1).rightJustified(width, u'0');
    // A highest of 41 written with 5 digits gives "00042"; with no match the width is 0 and the
    // result "1". After 99999 comes 100000, which format() refuses under BBBBB.
    return mask.format(next, chosen, posGod);
}

} // namespace zuv
