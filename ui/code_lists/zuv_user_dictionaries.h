#pragma once

#include "app/session/app_session.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zuv {

// The firm's settings of its user code lists and order detail codes, read from its ZUV.INI text:
// one map of upper-case setting names to values, settings of every section together.
class ZuvUserDictionaries
{
public:
    static ZuvUserDictionaries fromIni(const QString& text);
    // The firm's ZUV.INI of the session (cached per session by the INI repository), parsed.
    // Failures of the INI repository pass on.
    static QCoro::Task<ZuvUserDictionaries> load(AppSession session);

    // The setting, or none when the INI text does not have it.
    std::optional<QString> value(const QString& name) const;
    const QHash<QString, QString>& settings() const { return m_settings; }

    // Ledger orders ask for an object: UNOS_OBJEKTA_U_NALOGU_GLK is .T., T, TRUE or 1.
    bool financialObject() const;
    // SIF_1, SIF_2, SIF_3 and BRDOK2 of ledger orders, each empty when not set.
    QList<QPair<QString, QString>> financialDetails() const;
    // The labels of the user code lists 1 to 3 of a module ("rob": the goods settings, any other:
    // the ledger's), keyed sif_1 ... sif_3, only those present and not empty, in that order.
    QList<QPair<QString, QString>> labels(const QString& module) const;

private:
    QHash<QString, QString> m_settings;
};

} // namespace zuv
