#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

struct ZevaRow;

// The sections of a device INI text: section (lower case, "" before the first header) to key
// (lower case) to value. Comments start with ";" anywhere or "#" at the start of a line.
using ZevaIni = QHash<QString, QHash<QString, QString>>;
// What a line without "=" means: nothing, or (the editor's goods sections) one more entry of its
// named section's `lista`, after a "," when `lista` already holds a value.
enum class ZevaIniBareLines { Ignore, ToList };
ZevaIni zevaParseIni(const QString& text, ZevaIniBareLines bare = ZevaIniBareLines::Ignore);
// The first non-blank value of the keys in the sections, in the given order; empty when none.
QString zevaIniValue(const ZevaIni& ini, const QStringList& sections, const QStringList& keys);
// The device's ROZERAD.INI: the one the session opened (ZuvDeviceConfig), else the shared data
// folder's.
QString zevaDeviceIniPath();
// [GENERAL] broj_mask of the device's ROZERAD.INI, else "MMMM/BBBBB-GGGG"; read at every call.
// Fails with AppError when the file is there but cannot be read or is not UTF-8.
QString zevaLoadBrojMask();

// A document number mask: runs of M (warehouse), B (number) and G (year) and fixed text.
class ZevaBrojMask
{
public:
    struct Part
    {
        QChar kind; // 'M', 'B', 'G' or 'F'
        QString text;
    };
    struct Number
    {
        QString magacin;
        QString broj;
        QString godina;
    };

    explicit ZevaBrojMask(const QString& mask);
    const QList<Part>& parts() const { return m_parts; }
    bool hasKind(QChar kind) const;
    // The number's parts, or none when it does not fit the mask or holds no number.
    std::optional<Number> parse(const QString& text) const;
    bool yearMatches(const QString& godina, const QString& posGod) const;
    // Fails with AppError when the warehouse or the number is longer than the mask allows.
    QString format(const QString& broj, const QString& magacin, const QString& godina) const;

private:
    QList<Part> m_parts;
    int m_magacinWidth = 0;
    int m_brojWidth = 0;
    int m_godinaWidth = 0;
    QString m_pattern;
};

// The next number of the series in the given rows (the caller passes those of one environment):
// the highest number of the business year (and of the wanted warehouse when the mask has M; codes
// that read as numbers match by value, so "1" finds the series "01/...")
// plus one, keeping that number's width (01/00041-2025 gives 01/00042-2025). Fails with
// AppError for a mask without B, or with M and no warehouse to put in.
QString zevaSuggestNextNumber(const ZevaBrojMask& mask, const QList<ZevaRow>& rows, const QString& posGod, const QString& magacin,
                              bool receipt = false);

} // namespace zuv
