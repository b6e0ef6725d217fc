#pragma once

// The workstation's PostgreSQL connection ("PostgreSQL — ovaj uređaj"): entered, tested against the
// server through the local transfer program, picked from the server's databases and kept in the
// protected credential store. The settings belong to the device; "*" in the database name stands
// for the business year and is replaced only when the settings are used.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace zuv::admin {

// The seven keys, in their stored order.
const QStringList& zuvPostgresKeys();
// The settings of a transfer dialog that has nothing stored yet.
QJsonObject zuvPostgresDefaults();
inline const QString kZuvPostgresStoreKey = QStringLiteral("zuv.database.postgres.v1");

// Fails with "Popunite server, ispravan port, bazu i korisnika." unless host, database and user
// are filled and the port is a whole number from 1 to 65535.
void validateZuvPostgresSettings(const QJsonObject& settings);
// The text to show for a failure, the settings' password never in it.
QString safeZuvPostgresError(const std::exception& failure, const QJsonObject& settings);
// A copy whose database name has every "*" replaced by the year (which must then be four digits).
QJsonObject resolveZuvPostgresConfig(const QJsonObject& settings, const QString& year);

// How "Predlog iz ZUV-a" asks for the installation's folder (starting in the one chosen last) when
// the dialog's window's ZuvServices hold this (a test's); without it the system's folder chooser.
struct ZuvPostgresFolderChooser
{
    std::function<QString(QWidget* parent, const QString& start)> choose;
};

// The dialog: the new settings (also stored), or none when cancelled.
QCoro::Task<std::optional<QJsonObject>> showZuvPostgresSettings(QWidget* context, QJsonObject settings, QString year);

} // namespace zuv::admin
