#pragma once

#include "app/server/api_client.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace zuv::server {

// Which server and firm the unit list is for (from the session).
struct UnitMeasureTarget
{
    QString workServerUrl;
    QString firmId;
    QString posGod;
    QString token;
};

// The electronic-invoice units of measure of a firm: unit code to label. The list is held for
// the day per server and firm, in memory and in the preferences, so a grid that checks units on
// every edit asks the server at most once a day. Calls for the same server, firm and refresh flag
// that overlap share one request.
class UnitMeasuresClient : public ApiClient
{
public:
    explicit UnitMeasuresClient(UnitMeasureTarget target);

    // refresh asks the server even when today's copy is held. When the server cannot be reached
    // or answers badly, the last copy held (of any day), else the built-in list; neither counts as
    // today's, so the next call asks again.
    QFuture<QMap<QString, QString>> unitMeasureLabels(bool refresh = false) const;

    // The short labels goods keep for the unit codes they know ("H87", "kom").
    static const QList<QPair<QString, QString>>& builtinUnits();
    // SEF's labels of the usual units ("H87", "Kom"), in their order: every label map starts with
    // them, and a server's list only adds the codes they lack.
    static const QList<QPair<QString, QString>>& sefUnits();
    static QMap<QString, QString> builtinLabels();

    // The preferences key of a server and firm: never the firm in the clear.
    static QString cacheKey(const QString& serverUrl, const QString& firmId);
    // Forgets the copies held in memory (the preferences keep theirs).
    static void forgetHeldCopies();

private:
    QMap<QString, QString> load(bool refresh) const;
    UnitMeasureTarget m_target;
};

} // namespace zuv::server
