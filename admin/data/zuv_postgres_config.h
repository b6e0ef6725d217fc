#pragma once

// The PostgreSQL connection of an older ZUV installation on this workstation, read from its
// SERVER.INI (the active server and the session's connection line) and ZUV.INI (the prefix of the
// firms' database names). The files are only read; the result is a proposal for the settings.

#include "platform/app_error.h"

#include <QJsonObject>
#include <QString>

namespace zuv::admin {

// A file that does not say what the proposal needs; its message names the file and the key.
class ZuvPostgresConfigFormat : public AppError
{
public:
    using AppError::AppError;
};

struct ZuvPostgresConfig
{
    QString folder;       // where SERVER.INI and ZUV.INI were found
    QJsonObject settings; // the seven settings of the PostgreSQL dialog
};

// Looks in `folder`/SYS, then `folder`/ZUVSQL/SYS; fails with a user text.
ZuvPostgresConfig readZuvPostgresConfig(const QString& folder);
// The seven settings from the two files' texts; fails with ZuvPostgresConfigFormat.
QJsonObject parseZuvPostgresConfig(const QString& zuvIni, const QString& serverIni);

} // namespace zuv::admin
