#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <utility>

class QComboBox;
class QPushButton;
class QWidget;

namespace zuv {

class ZevaEditorFields;

// The editor's "Pošiljalac/Primalac" tab: the sender's and the recipient's fields side by side,
// "Odaberi partnera" for the recipient, the recipient's partner code in the code list and the
// parties' whole address lines.
class ZevaEditorPartiesTab : public QObject
{
public:
    // choosePartner: "Odaberi partnera" pressed.
    ZevaEditorPartiesTab(const AppSession& session, ZevaEditorFields& fields, std::function<void()> choosePartner, QObject* parent = nullptr);
    // The page; "Odaberi partnera" shows only while tip is not "Interna".
    QWidget* build(QComboBox* tip);

    QPushButton* choosePartnerButton() const { return m_choosePartner; }
    // The recipient's fields and partner code from a partner row of the code list.
    void fillRecipient(const QVariantMap& partnerRow);
    // The recipient's partner code in the code list, empty when not known.
    const QString& primalacSifra() const { return m_primalacSifra; }
    void clearPrimalacSifra() { m_primalacSifra.clear(); }
    // Looked up by the typed jbkjs and PIB in the local code list.
    QCoro::Task<void> resolvePrimalacSifra();
    // A party's whole address line as it came (firm, partner, document), which has no field of
    // its own; a street typed over drops it.
    QString wholeAddress(const QString& role) const { return m_partyAdresa.value(role); }
    void setWholeAddress(const QString& role, const QString& line) { m_partyAdresa.insert(role, line); }

    // A code-list row's code in its stored form ("    1" stays padded); empty for a blank one.
    static QString storedCode(const QVariantMap& row);
    // "21000 Novi Sad": the leading five-digit postal code and the place after it (the whole
    // text when nothing follows the code).
    static std::pair<QString, QString> postalParts(const QString& posta);

private:
    AppSession m_session;
    ZevaEditorFields& m_fields;
    std::function<void()> m_choosePartnerAction;
    QPushButton* m_choosePartner = nullptr;
    QString m_primalacSifra;
    QHash<QString, QString> m_partyAdresa;
};

} // namespace zuv
