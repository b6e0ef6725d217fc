#pragma once

// One operator's link to a firm (`nvx_olink`) as the link editor holds it: applications, read-only,
// sales representative, goods document kinds, rights per code list, e-invoice rights and the three
// posting modes. Pure functions only: the editor's widgets show this value and change it through
// them, the permissions tab stores what `toRow` gives.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv::admin {

// A code list of the rights table, in the order the editor lists them.
struct LinkCodeList
{
    QString key;
    QString label;
    int indent = 0;
};
const QList<LinkCodeList>& linkCodeLists();
// The same 26 keys in the order `sif_prava` stores them.
const QStringList& linkCodeListStoredOrder();

struct LinkCodeListRight
{
    bool active = true;
    bool add = false;
    bool edit = false;
    bool remove = false;
    bool operator==(const LinkCodeListRight&) const = default;
};

enum class LinkRightFlag { Active, Add, Edit, Delete };

// The seven e-invoice fields, in the order the editor lists them, with their labels.
struct LinkEracRight
{
    QString field;
    QString label;
};
const QList<LinkEracRight>& linkEracRights();

// The members of a JSON object text in the order written, each as its name and its value's own
// text without white space outside strings; none when the text is no JSON object.
std::optional<QList<QPair<QString, QString>>> jsonMembersAsWritten(const QString& json);

// "A", "O" or "N" for a stored mode read in any letter case and trimmed; anything else is "N".
QString linkPostingMode(const QString& stored);

struct OperatorLinkRow
{
    // Letters the owner gives in this firm and the operator's own row holds: the only ones offered.
    QString allowed;
    // The nine application flags as the editor shows them (only allowed letters can be set).
    QString apl;
    // Letters of the stored link the owner has but the operator's own row lacks: kept on saving.
    QString kept;
    bool readonly = false;
    QString komer;
    // Upper-case one-letter document kinds, in the order they were read.
    QStringList robDok;
    QMap<QString, LinkCodeListRight> rights;
    // Members of the stored `sif_prava` that name no list of the table, each as compact JSON text
    // "name":value, in their stored order.
    QStringList otherRights;
    QMap<QString, bool> erac;
    // fin_unpost_mode, rob_unpost_mode, rob_post_gl_mode.
    QMap<QString, QString> modes;

    // The link as stored. `ownerApl` and `operatorApl` (the operator's own row) decide what may be
    // offered; the e-invoice rights read true when missing or empty.
    static OperatorLinkRow fromRow(const QJsonObject& link, const QString& ownerApl, const QString& operatorApl);
    // The starting values of a new link: the operator's own letters and read-only, all e-invoice
    // rights, the code-list actions when the year's database exists (not for a read-only link),
    // "00" may unpost anything and the others only what they made official.
    static OperatorLinkRow forNewLink(const QString& operId, const QString& ownerApl, const QString& operatorApl, bool readonly,
                                      bool yearDatabase);

    // One right of one code list. Switching `active` off takes add, edit and delete with it; all
    // four on for the partners or the warehouses give them to their dependent lists.
    void setRight(const QString& list, LinkRightFlag flag, bool on);
    // Read-only takes every code-list action and every e-invoice right away; nothing comes back
    // when it is switched off again.
    void applyReadonly();
    void checkAll();
    void uncheckAll();
    // One application flag; a letter that is not allowed changes nothing.
    void setApplication(QChar letter, bool on);

    // `sif_prava` as stored: the 26 lists compact in their stored order, then the kept members.
    QString codeListRightsText() const;
    // The 18 fields the editor returns. `documentKinds` is the server's list of kinds in its order;
    // without it (the list could not be read) the stored kinds go back unchanged.
    QJsonObject toRow(const std::optional<QStringList>& documentKinds) const;
};

} // namespace zuv::admin
