#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace zuv {

struct AppSession;

// The rules every code-list screen applies to the operator's rights (the reply of
// /sifarnici/permissions): may a list open, which writes it allows, and the field lengths.
namespace SifarnikRights {

// The `sif_prava` key of an entity ("partneri" -> "s_pp"), or none when the entity has none.
std::optional<QString> rightKey(const QString& entity);
// "cenovnik" needs can_open and "R" in apl; an entity without a right key always opens; else
// can_open and sif_prava[key].active. A flag counts only when it is the boolean true.
bool canOpen(const QJsonObject& rights, const QString& entity);
// A copy of the rights whose can_add, can_edit and can_delete hold for this table.
QJsonObject forTable(const QJsonObject& rights, const QString& table);
// Partner codes of digits only are right-aligned to five places; everything else as given.
QString normalizeCode(const QString& entity, const QVariant& value);
// Maximum length of a field of an entity, or none.
std::optional<int> fieldLimit(const QString& entity, const QString& field);

// Whether the session's operator may open the list, asked of the server (cached per session).
// Fails with "Nije moguće proveriti pravo pristupa: " and the failure when the rights cannot be read;
// the screen shows the refusal ("Nemate pravo pristupa šifarniku „<title>” za ovu firmu.").
QFuture<bool> checkAccess(const AppSession& session, const QString& entity);
// The same for a work server, firm, year and bearer token given apart.
QFuture<bool> checkAccess(const QString& workServerUrl, const QString& firmId, const QString& posGod,
                          const QString& bearerToken, const QString& entity);
QString refusalText(const QString& title);

} // namespace SifarnikRights

} // namespace zuv
