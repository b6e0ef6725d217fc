#pragma once

// The reader of prepared e-dispatch drafts, apart from their dialog so that a fuzzing harness can
// feed it without the screens.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv {

// The form of a prepared draft: its ZUV_ZEVA_DRAFT: comment, completed by what the UBL elements say
// (number, dates and times, parties, references, measures, dangerous goods, transport, addresses,
// goods); the elements alone for a draft without the comment. None when the XML is not XML or
// says nothing of a form. Drafts above kMaxDraftBytes are not read.
std::optional<QJsonObject> zevaDraftPayload(const QByteArray& xml);
// The despatching warehouse of a draft: the SIFOJ of the source document its ZUV_ZEVA_DRAFT:
// comment names when that document is of this firm and year (blank year: the current one), else the
// ID of the despatch address; empty when the XML is not XML or says neither.
QString zevaDraftWarehouse(const QByteArray& xml, const QString& firmId, const QString& year);
// 2025-03-05 (and whatever follows it) as 05.03.2025; any other text as it is, trimmed.
QString zevaXmlDateToSr(const QString& text);
constexpr qsizetype kMaxDraftBytes = 64 * 1024 * 1024;

} // namespace zuv
