#pragma once

// A new SEF VAT record or a correction of one: the server's template as a form, the document built
// from the entries, a preview, the differences of a correction, one confirmed send under the
// form's own request id. A failed send leaves the form locked; a new attempt is a new form.
//
//   co_await openPdvNewRecord(this, api, session, u"EPP"_s, period);

#include "app/session/app_session.h"
#include "platform/zuv_ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;

namespace zuv {

class PdvApi;
struct PdvFormGroupStates;

// The record document of the template's fields and their entered texts, in order: "C" as typed,
// "N" an integer or a decimal ("," read as "."; digits kept as text), empty left out or null when
// nullable, "L" true only for "true", "D" yyyy-MM-dd or empty, others trimmed; nested by path.
// Throws AppError "Neispravan iznos: <label>" or "Datum mora biti GGGG-MM-DD: <label>".
ZuvJsonMap pdvRecordDocument(const QList<ZuvJsonMap>& fields, const QStringList& texts);
// The record's figures added up as the server adds them (each VAT beside its base, each total of
// its parts); throws AppError with the first that does not add up, naming the fields by label.
void pdvCheckRecordTotals(const QString& kind, const QList<ZuvJsonMap>& fields, const ZuvJsonMap& document);
// A field's starting text: a text as it is, numbers and truth values in their plain form, null "".
QString pdvFieldText(const ZuvJsonValue* value);
// The template's fields with each path's value taken from the first document that has one.
QList<ZuvJsonMap> pdvFieldsFrom(const QList<ZuvJsonMap>& fields, const QList<const ZuvJsonMap*>& documents);
// FIELD (label, else the path joined by "."), OLD and NEW of every field whose JSON text changed.
QList<ZuvJsonMap> pdvRecordDifferences(const QList<ZuvJsonMap>& fields, const ZuvJsonMap& saved, const ZuvJsonMap& document);

// A send's register row (`erac` of the reply: box S, T or Z) written into the session's local
// register when its database is open; the write is not awaited.
void pdvRememberSentRecord(const AppSession& session, const ZuvJsonMap& reply);

// groupStates: the opening page's folded record groups (see PdvFormGroupStates).
QCoro::Task<void> openPdvNewRecord(QWidget* context, std::shared_ptr<PdvApi> api, AppSession session, QString kind, ZuvJsonMap period,
                                   ZuvJsonMap initialDocument = {}, std::shared_ptr<PdvFormGroupStates> groupStates = nullptr);
// Fails with "Nije potvrđena prethodna verzija evidencije." when the server confirms another id or
// gives no revision.
QCoro::Task<void> openPdvEvidenceUpdate(QWidget* context, std::shared_ptr<PdvApi> api, AppSession session, QString kind, QString id,
                                        ZuvJsonMap period, ZuvJsonMap proposal);

} // namespace zuv
