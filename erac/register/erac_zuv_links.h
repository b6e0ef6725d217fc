#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace zuv {

// The text of an e-invoice's links to the firm's legacy bookkeeping, for the detail's header: the
// posting order (APP, VNAL, NALOG) and the legacy document (VRSTA, SIFOJ, BROJ) of its raw map,
// keys found without regard to case. One entry "Veza sa ZUV-om", or none without a link.
QMap<QString, QString> eracZuvLinks(const QVariantMap& raw, const QHash<QString, QString>& documentNames);

// The names of the firm's legacy document kinds from its ZUV.INI settings (upper-case keys):
// the i-th letter of OZNAKE_DOKUMENATA to the i-th quoted name of NAZIVI_DOKUMENATA.
QHash<QString, QString> eracDocumentNamesFromIni(const QHash<QString, QString>& values);

} // namespace zuv
