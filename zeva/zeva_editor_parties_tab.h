#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <utility>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zuv {

class ZevaEditorFields;

// The editor's "Pošiljalac/Primalac" tab: the sender's fields over the recipient's,
// "Odaberi partnera" for the recipient, the recipient's partner code in the code list and the
// parties' whole address lines.
class ZevaEditorPartiesTab : public QObject
{
public:
    // choosePartner: "Odaberi partnera" pressed.
    ZevaEditorPartiesTab(const AppSession& session, ZevaEditorFields& fields, std::function<void()> choosePartner, QObject* parent = nullptr);
    // The page; "Odaberi partnera" shows only while the sender does not stand in as recipient.
    QWidget* build();
    // An internal note goes to the firm itself: the recipient's section shows the sender's seven
    // identity values, read-only and following them, in place of its own (kept unseen, shown
    // again when this ends); its contact stays its own, and there is no partner to choose.
    void setSenderStandsIn(bool on);
    bool senderStandsIn() const { return m_senderStandsIn; }
    // The read-only field that shows the sender's value in the recipient's section ("naziv", ...).
    QLineEdit* senderMirror(const QString& key) const { return m_mirrors.value(key); }

    QPushButton* choosePartnerButton() const { return m_choosePartner; }
    // The recipient's fields and partner code from a partner row of the code list.
    void fillRecipient(const QVariantMap& partnerRow);
    // The firm's place read without its postal number: the firm's FGLOBAL gives it to the sender
    // (and the dispatch address) where that stands empty and the place is the same.
    void completeFirmPostal(const QVariantMap& fglobal, bool dispatchAddress);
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
    // Naziv, Ulica, Mesto, Poštanski broj, pib, Matični broj, jbkjs: what the sender stands in for.
    static const QStringList& senderIdentityKeys();
    void addSenderMirrors(QFormLayout* form);

    AppSession m_session;
    ZevaEditorFields& m_fields;
    std::function<void()> m_choosePartnerAction;
    QPushButton* m_choosePartner = nullptr;
    QFormLayout* m_recipientForm = nullptr;
    QHash<QString, QLineEdit*> m_mirrors;
    bool m_senderStandsIn = false;
    QString m_primalacSifra;
    // Raised by every lookup of the code: a lookup overtaken by a later one drops its answer.
    quint64 m_resolveGeneration = 0;
    QHash<QString, QString> m_partyAdresa;
};

} // namespace zuv
