#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QPushButton;
class QWidget;

namespace zuv {

class ZevaEditorFields;
class ZevaEditorPartiesTab;

// The editor's third tab, "Prevoznik": how the goods travel. The transport mode decides the
// sections and the look-ups offered; changing it empties the carrier and the driver and, for the
// sender's or the recipient's own transport, copies that party into the carrier.
class ZevaEditorCarrierTab : public QObject
{
public:
    // What the tab asks of the editor: a partner of the code list and a message over it.
    struct Services
    {
        std::function<QCoro::Task<std::optional<QVariantMap>>()> pickPartner;
        std::function<QCoro::Task<void>(QString text, QString title)> message;
    };
    // parent: the editor, over which the look-ups open; permissions: the code-list rights as the
    // editor holds them once read.
    ZevaEditorCarrierTab(const AppSession& session, ZevaEditorFields& fields, ZevaEditorPartiesTab& parties, const QJsonObject& permissions,
                         Services services, QWidget* parent);
    QWidget* build();

    // The transport modes in the order offered; the first three carry the goods with a carrier,
    // a driver and a vehicle, the last two with a person.
    static const QStringList& nacinOtpremeOptions();
    static bool showFullTransport(const QString& nacin);
    // sif_prava.s_pp_voz.active exactly true.
    static bool sifarnikActive(const QJsonObject& permissions);
    QComboBox* nacinCombo() const { return m_nacin; }
    QPushButton* choosePrevoznikButton() const { return m_choosePrevoznik; }
    QPushButton* chooseVehicleButton() const { return m_chooseVehicle; }
    QPushButton* choosePartnerVehicleButton() const { return m_choosePartnerVehicle; }
    QPushButton* choosePersonButton() const { return m_choosePerson; }
    // The sections and look-ups of the mode shown, after it or the rights changed.
    void showButtons();
    // A mode chosen: the carrier and the driver emptied, then the sender (own transport) or the
    // recipient (the recipient's transport) copied into the carrier.
    void applyNacinOtpremeChange(const QString& nacin);
    void clearPrevoznikFields();
    void clearVozacVoziloFields();
    void fillPrevoznikFromPosiljalac();
    void fillPrevoznikFromPrimalac();
    // "Odaberi prevoznika": a partner of the code list is the carrier, its agent the driver.
    QCoro::Task<void> choosePrevoznikPartner();
    void fillPrevoznikFromPartner(const QVariantMap& partnerRow);
    // The agent fields of a carrier partner: "licence#registration" and "first last".
    void fillVozacVoziloFromPrevoznikPartner(const QVariantMap& partnerRow);
    // The carrier's partner code in the code list, empty when not known.
    const QString& prevoznikSifra() const { return m_prevoznikSifra; }
    // The partner code of whoever transports: the carrier, or the recipient for its own transport,
    // looked up by jbkjs and PIB when not known yet; empty for the other modes.
    QCoro::Task<QString> transportPartnerSifra();
    // "Odaberi vozilo / vozača" (own transport): the firm's vehicle and driver.
    QCoro::Task<void> chooseVoziloVozac();
    // The same for the carrier's or the recipient's transport: that partner's vehicles and drivers.
    QCoro::Task<void> choosePartnerVoziloVozac();
    void applyVoziloVozac(const std::optional<QVariantMap>& vozilo, const std::optional<QVariantMap>& vozac);
    // "Lice" (personal delivery): a person's name and identity card into the driver's fields.
    QCoro::Task<void> chooseLice();

private:
    void addFields(QWidget* form, std::initializer_list<std::pair<const char*, const char*>> fields);
    void fillPrevoznikFromParty(const QString& role);

    AppSession m_session;
    ZevaEditorFields& m_fields;
    ZevaEditorPartiesTab& m_parties;
    const QJsonObject& m_permissions;
    Services m_services;
    QWidget* m_parent;
    QComboBox* m_nacin = nullptr;
    QFormLayout* m_carrierForm = nullptr;
    QFormLayout* m_methodForm = nullptr;
    QFormLayout* m_driverForm = nullptr;
    QWidget* m_carrierBox = nullptr;
    QGroupBox* m_driverBox = nullptr;
    QPushButton* m_choosePrevoznik = nullptr;
    QPushButton* m_chooseVehicle = nullptr;
    QPushButton* m_choosePartnerVehicle = nullptr;
    QPushButton* m_choosePerson = nullptr;
    QString m_prevoznikSifra;
};

} // namespace zuv
