#pragma once

// The rights of an active external link as "Privilegije" edits them: a copy of the link's `rights`,
// the code-list rights and the business scope per database kept inside `sif_prava`, and what a
// save sends — only the members that differ from what was loaded. Pure values; the dialog shows
// them and changes them through these functions.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv::admin {

// The code lists the external rights name, in the editor's order, with their names.
const QList<QPair<QString, QString>>& externalCodeLists();
// The twelve switches, from "Samo pregled" to "eRačuni: saglasnost za umanjenje".
const QList<QPair<QString, QString>>& externalRightFlags();
// "Poslovna godina 2026" for a database key ending in four digits, else "Baza bez poslovne godine".
QString externalDatabaseTitle(const QString& key);

class ExternalLinkRights
{
public:
    // From the link's `rights` and the reply of its scope options; none, with the reason, when a
    // member that must be an object is not one or `sif_prava` is no JSON object text.
    static std::optional<ExternalLinkRights> begin(const QJsonObject& rights, const QJsonObject& scopeOptions, QString* error);

    bool flag(const QString& name) const;
    void setFlag(const QString& name, bool on);
    // "A", "O" or "N"; anything else shows as "N".
    QString mode(const QString& name) const;
    void setMode(const QString& name, const QString& mode);
    bool codeList(const QString& list, const QString& right) const;
    void setCodeList(const QString& list, const QString& right, bool on);
    // The databases offered, in the reply's order, and the codes of one kind
    // (warehouses, rob_types, fin_types) offered in one of them.
    QStringList databases() const;
    QStringList offered(const QString& database, const QString& kind) const;
    bool inScope(const QString& database, const QString& kind, const QString& code) const;
    void setInScope(const QString& database, const QString& kind, const QString& code, bool on);
    QString text(const QString& name) const;

    // What "Sačuvaj" sends with the three texts as typed: the members that differ from the
    // loaded rights; empty when nothing changed.
    QJsonObject changes(const QString& apl, const QString& komer, const QString& robDok) const;
    // `sif_prava` as it would be written: the members in their stored order, added ones last.
    QString codeListRightsText() const;

private:
    QJsonObject m_loaded;
    QJsonObject m_edited;
    // The stored members of `sif_prava` as written, for those the editor does not own.
    QList<QPair<QString, QString>> m_stored;
    QJsonObject m_codeLists;
    QJsonObject m_scopes;
    QList<QPair<QString, QJsonObject>> m_offered;
};

} // namespace zuv::admin
