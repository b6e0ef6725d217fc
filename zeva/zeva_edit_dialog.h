#pragma once

#include "app/session/app_session.h"
#include "zeva/zeva_address_parts.h"
#include "zeva/zeva_editor_attachments.h"
#include "zeva/zeva_editor_basic_tab.h"
#include "zeva/zeva_editor_carrier_tab.h"
#include "zeva/zeva_editor_destination_tab.h"
#include "zeva/zeva_editor_fields.h"
#include "zeva/zeva_editor_goods_tab.h"
#include "zeva/zeva_editor_parties_tab.h"
#include "zeva/zeva_editor_items.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QListWidget;
class QDragEnterEvent;
class QFormLayout;
class QDropEvent;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class QToolButton;

namespace zuv {

class SefUnitField;
class ZuvDialogSurface;
class ZevaWindowsDropTarget;
class ZuvConfirmDialog;
struct ZevaRow;

enum class ZevaEditResult { Cancelled, Saved, Sent };

// The editor "Nova otpremnica": five tabs (basic data, parties, carrier, destination, goods), the
// payload the work server turns into the UBL document, its checks, saving a draft and sending with
// the status followed to the end. It runs on the UI thread and never blocks it.
class ZevaEditor : public QWidget
{
    Q_OBJECT
public:
    // draft: the form of a prepared draft, which fills every field and is written over on saving.
    ZevaEditor(const AppSession& session, const QVariantMap& initialData, std::optional<QJsonObject> draft = std::nullopt,
               QWidget* parent = nullptr);
    ~ZevaEditor() override;

    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* field(const QString& key) const;
    // A field of several lines ("napomena_o_isporuci", "napomena_na_dokumentu").
    QPlainTextEdit* note(const QString& key) const;
    QTableWidget* goods() const { return m_goodsTab->table(); }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* saveButton() const { return m_save; }
    // The basic tab's marks, the dangerous-goods box, the unit choices and "Predloži broj".
    QCheckBox* povratRobe() const { return m_basic->povratRobe(); }
    QCheckBox* opasneMaterije() const { return m_basic->opasneMaterije(); }
    QCheckBox* robaTudjeStrane() const { return m_basic->robaTudjeStrane(); }
    QFrame* dangerousBox() const { return m_basic->dangerousBox(); }
    QComboBox* unitCombo(const QString& key) const { return m_basic->unitCombo(key); }
    QPushButton* proposeButton() const { return m_basic->proposeButton(); }
    QToolButton* refreshTimesButton() const { return m_basic->refreshTimesButton(); }
    // The proposed dispatch date-times: the actual despatch 15 minutes from now (or later, as
    // entered), the planned start 15 minutes after it, the planned end 15 minutes after that.
    void refreshDispatchDateTimes() { m_basic->refreshDispatchDateTimes(); }
    bool sending() const { return m_sending; }
    // The firm's data (FGLOBAL and the warehouses) are being read; sending and saving wait for them.
    bool loading() const { return m_loading; }
    // "Učitavam podatke firme iz lokalne FGLOBAL..." while they are read, their failure after.
    QLabel* loadPanel() const { return m_basic->loadPanel(); }
    // "Šifra objekta / Magacin" of "otprema" or "odrediste".
    QComboBox* warehouseCombo(const QString& role) const { return m_destination->warehouseCombo(role); }
    // "Otkaži": the editor ends without a result.
    void cancel() { finish(ZevaEditResult::Cancelled); }
    // "Otkaži" and Esc: with anything changed since the editor filled itself, asks "Odbaciti
    // nezapamćene izmene?" ("Ne" first, which keeps the editor and the focus) before it ends.
    QCoro::Task<void> requestCancel();

    // The form as it stands, its attachments by name and path (what tells a change).
    QJsonObject payload() const;
    // The note as a save or a send carries it: the form with every attached file read now. Throws
    // AppError "Prilog nije pronađen: " and the path for a missing file, and for one above
    // kMaxAttachmentBytes.
    QJsonObject serverPayload() const;
    // A file attached to the note, listed by its path; it is read when the note is built.
    void addAttachment(const QString& path) { m_attachments->add(path); }
    QStringList attachmentNames() const { return m_attachments->names(); }
    // Files chosen or dropped, in their order; empty paths are skipped.
    void addAttachmentPaths(const QStringList& paths) { m_attachments->addPaths(paths); }
    ZevaEditorAttachments* attachments() const { return m_attachments; }
    ZevaWindowsDropTarget* attachmentDrop() const { return m_attachments->dropTarget(); }
    QLabel* noAttachmentsLabel() const { return m_attachments->noneLabel(); }
    static constexpr qint64 kMaxAttachmentBytes = ZevaEditorAttachments::kMaxBytes;
    // True when the note may be sent; else the tab of the fault is shown with its message.
    QCoro::Task<bool> validateBeforeSend();
    QCoro::Task<bool> checkRecipientRegistered(bool sending);
    // "Predloži broj": the next number of the note's dispatch warehouse; when none can be proposed
    // the field stays as it was and, with report, "Predlog broja" says why.
    QCoro::Task<void> proposeNumber(bool report = true);
    QCoro::Task<void> saveDocument();
    QCoro::Task<void> sendDocument();
    void addGoodsRow(const QString& sifra = {}, const QString& naziv = {}, const QString& jm = {}, const QString& kolicina = {})
    {
        m_goodsTab->addGoodsRow(sifra, naziv, jm, kolicina);
    }
    // "Odaberi partnera": a partner of the code list fills the recipient, the destination and,
    // for the recipient's own transport, the carrier; then the registration is checked.
    QCoro::Task<void> choosePartner();
    void fillPartner(const QVariantMap& partnerRow);
    QCoro::Task<void> resolvePrimalacSifra() { return m_parties->resolvePrimalacSifra(); }
    // The recipient's partner code in the code list, empty when not known.
    const QString& primalacSifra() const { return m_parties->primalacSifra(); }
    QPushButton* choosePartnerButton() const { return m_parties->choosePartnerButton(); }
    // "Poslovnice": a branch of the recipient partner fills the destination and its object code.
    QCoro::Task<void> chooseBranch();
    void fillDestinationFromBranch(const QVariantMap& branchRow) { m_destination->fillFromBranch(branchRow); }
    QPushButton* chooseBranchButton() const { return m_destination->chooseBranchButton(); }
    // "Odaberi vozilo / vozača" (own transport): the firm's vehicle and driver into the carrier tab.
    QCoro::Task<void> chooseVoziloVozac() { return m_carrier->chooseVoziloVozac(); }
    QPushButton* chooseVehicleButton() const { return m_carrier->chooseVehicleButton(); }
    // "Odaberi vozilo / vozača" for the carrier's or the recipient's transport: that partner's
    // vehicles and drivers, offered only while the firm's s_pp_voz code list is active.
    QCoro::Task<void> choosePartnerVoziloVozac() { return m_carrier->choosePartnerVoziloVozac(); }
    QPushButton* choosePartnerVehicleButton() const { return m_carrier->choosePartnerVehicleButton(); }
    void applyVoziloVozac(const std::optional<QVariantMap>& vozilo, const std::optional<QVariantMap>& vozac)
    {
        m_carrier->applyVoziloVozac(vozilo, vozac);
    }
    // The carrier tab. The transport modes in the order offered; the first three carry the goods
    // with a carrier, a driver and a vehicle, the last two with a person.
    static const QStringList& nacinOtpremeOptions() { return ZevaEditorCarrierTab::nacinOtpremeOptions(); }
    static bool showFullTransport(const QString& nacin) { return ZevaEditorCarrierTab::showFullTransport(nacin); }
    QComboBox* nacinCombo() const { return m_carrier->nacinCombo(); }
    // A mode chosen: the carrier and the driver emptied, then the sender (own transport) or the
    // recipient (the recipient's transport) copied into the carrier.
    void applyNacinOtpremeChange(const QString& nacin) { m_carrier->applyNacinOtpremeChange(nacin); }
    void clearPrevoznikFields() { m_carrier->clearPrevoznikFields(); }
    void clearVozacVoziloFields() { m_carrier->clearVozacVoziloFields(); }
    void fillPrevoznikFromPosiljalac() { m_carrier->fillPrevoznikFromPosiljalac(); }
    void fillPrevoznikFromPrimalac() { m_carrier->fillPrevoznikFromPrimalac(); }
    // "Odaberi prevoznika": a partner of the code list is the carrier, its agent the driver.
    QCoro::Task<void> choosePrevoznikPartner() { return m_carrier->choosePrevoznikPartner(); }
    void fillPrevoznikFromPartner(const QVariantMap& partnerRow) { m_carrier->fillPrevoznikFromPartner(partnerRow); }
    // The agent fields of a carrier partner: "licence#registration" and "first last".
    void fillVozacVoziloFromPrevoznikPartner(const QVariantMap& partnerRow) { m_carrier->fillVozacVoziloFromPrevoznikPartner(partnerRow); }
    QPushButton* choosePrevoznikButton() const { return m_carrier->choosePrevoznikButton(); }
    // The carrier's partner code in the code list, empty when not known.
    const QString& prevoznikSifra() const { return m_carrier->prevoznikSifra(); }
    // The partner code of whoever transports: the carrier, or the recipient for its own transport,
    // looked up by jbkjs and PIB when not known yet; empty for the other modes.
    QCoro::Task<QString> transportPartnerSifra() { return m_carrier->transportPartnerSifra(); }
    // A code-list row's code in its stored form ("    1" stays padded); empty for a blank one.
    static QString storedCode(const QVariantMap& row) { return ZevaEditorPartiesTab::storedCode(row); }
    // "21000 Novi Sad": the leading five-digit postal code and the place after it (the whole
    // text when nothing follows the code).
    static std::pair<QString, QString> postalParts(const QString& posta) { return ZevaEditorPartiesTab::postalParts(posta); }
    // "Lice" (personal delivery): a person's name and identity card into the driver's fields.
    QCoro::Task<void> chooseLice() { return m_carrier->chooseLice(); }
    QPushButton* choosePersonButton() const { return m_carrier->choosePersonButton(); }
    // "Dodaj internu otpremnicu prema QR kodu fisk. računa", offered while every item is blank:
    // the receipt scanned (and verified and stored when the operator may) or chosen from the
    // register fills an internal note for personal delivery from the seller.
    QCoro::Task<void> importFromFiscalReceipt();
    // The note filled from a receipt's data (partner: the seller's row in the partner list).
    void fillFromFiscalReceipt(const QJsonObject& data, const std::optional<QVariantMap>& partner);
    QPushButton* fiskImportButton() const { return m_fiskImport; }
    bool goodsBlank() const { return m_goodsTab->goodsBlank(); }
    // The code-list rights read at opening; empty when they could not be read.
    const QJsonObject& sifarniciPermissions() const { return m_permissions; }
    bool permissionsLoaded() const { return m_permissionsLoaded; }
    // sif_prava.s_pp_voz.active exactly true.
    static bool sifarnikActive(const QJsonObject& permissions) { return ZevaEditorCarrierTab::sifarnikActive(permissions); }
    // The goods tab's items.
    QCoro::Task<void> chooseRoba(std::optional<int> target) { return m_goodsTab->chooseRoba(target); }
    QCoro::Task<void> chooseJm(int row) { return m_goodsTab->chooseJm(row); }
    void fillRoba(std::optional<int> target, const QVariantMap& article) { m_goodsTab->fillRoba(target, article); }
    static QString normalizeJm(const QString& text) { return ZevaEditorGoodsTab::normalizeJm(text); }
    static const QStringList& goodsKeys() { return ZevaEditorGoodsTab::goodsKeys(); }
    int goodsColumn(const QString& keyOrExtraName) const { return m_goodsTab->goodsColumn(keyOrExtraName); }
    QString goodsText(int row, const QString& keyOrExtraName) const { return m_goodsTab->goodsText(row, keyOrExtraName); }
    void setGoodsText(int row, const QString& keyOrExtraName, const QString& text) { m_goodsTab->setGoodsText(row, keyOrExtraName, text); }
    QJsonObject goodsRowJson(int row) const { return m_goodsTab->goodsRowJson(row); }
    const ZevaItemExtraSettings& itemExtraSettings() const { return m_goodsTab->itemExtraSettings(); }
    void applyItemExtraSettings(const ZevaItemExtraSettings& settings) { m_goodsTab->applyItemExtraSettings(settings); }
    bool itemExtraSettingsLoaded() const { return m_goodsTab->itemExtraSettingsLoaded(); }
    const ZevaGoodsOptions& goodsOptions() const { return m_goodsTab->goodsOptions(); }
    QTableWidget* goodsLead() const { return m_goodsTab->lead(); }
    QScrollArea* goodsSideways() const { return m_goodsTab->sideways(); }
    static constexpr int kAkcijaColumn = ZevaEditorGoodsTab::kAkcijaColumn;
    static constexpr int kRbrColumn = ZevaEditorGoodsTab::kRbrColumn;
    static constexpr int kIzborColumn = ZevaEditorGoodsTab::kIzborColumn;
    void insertGoodsRow(int row) { m_goodsTab->insertGoodsRow(row); }
    void removeGoodsRow(int row) { m_goodsTab->removeGoodsRow(row); }
    QToolButton* goodsMenuButton(int row) const { return m_goodsTab->goodsMenuButton(row); }
    QToolButton* goodsChooseButton(int row) const { return m_goodsTab->goodsChooseButton(row); }
    QLineEdit* kolicinaField(int row) const { return m_goodsTab->kolicinaField(row); }
    SefUnitField* unitField(int row) const { return m_goodsTab->unitField(row); }
    QToolButton* kolicinaButton(int row, int delta) const { return m_goodsTab->kolicinaButton(row, delta); }
    QLabel* goodsCountLabel() const { return m_goodsTab->countLabel(); }
    QCoro::Task<void> changeKolicina(int row, int delta) { return m_goodsTab->changeKolicina(row, delta); }
    QCoro::Task<void> checkKolicinaZero(int row) { return m_goodsTab->checkKolicinaZero(row); }
    static double kolicinaValue(const QString& text) { return ZevaEditorGoodsTab::kolicinaValue(text); }
    static QString formatKolicina(double value) { return ZevaEditorGoodsTab::formatKolicina(value); }

    // How the editor ends (the dialog closes with it).
    std::function<void(ZevaEditResult)> onFinished;

    // Messages and questions; tests answer them without dialogs.
    struct Dialogs
    {
        std::function<QCoro::Task<void>(QWidget*, QString title, QString text)> message;
        std::function<QCoro::Task<bool>(QWidget*, QString title, QString text)> confirm;
        std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget*)> pickPartner;
        std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget*, QString partnerCode)> pickBranch;
        std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget*)> pickRoba;
    };
    static Dialogs& dialogs();
    // Time between two polls of the send status (3 s; tests shorten it).
    static int& pollIntervalMs();
    static constexpr int kMaxPolls = 20;
    static constexpr int kSendWaitMs = 60000;
    static int& maxPolls();
    // The request of the last send whose answer has not come yet; the next press asks about it.
    const QString& openRequestId() const { return m_openRequestId; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QLineEdit* addField(QWidget* form, const QString& key, const QString& label, const QString& value = {});
    void applyInitialData(const QVariantMap& data);
    // One party of the initial data into its fields; every field is set, empty where nothing is given.
    void applyPartyInitialData(const QVariantMap& party, const QString& role);
    // The sender (and, with dispatchAddress, the dispatch address) from the firm of the session;
    // only values the firm has are written.
    void fillSenderFromSession(bool dispatchAddress);
    void splitStreetNumber(const QString& streetKey, const QString& numberKey) { m_fields.splitStreetNumber(streetKey, numberKey); }
    // A party's whole address line as it came (firm, partner, document), else its street.
    QString partyAdresa(const QString& role) const;
    void applyDraft(const QJsonObject& payload);
    bool ownSavedNumber() const;
    void setBusy(bool busy);
    QCoro::Task<void> loadFirmData();
    void showLoadState();
    // A row of the partner (s_pp) or goods (s_roba) code list from its picker, or the test hook.
    QCoro::Task<std::optional<QVariantMap>> pickCodeListRow(QString table);
    QCoro::Task<void> message(QString text, QString title = QStringLiteral("Poruka"));
    QCoro::Task<bool> confirm(QString title, QString text, bool outsideCloses = true);
    QCoro::Task<QJsonObject> postForm(QString action, bool overwrite);
    void finish(ZevaEditResult result);
    QCoro::Task<void> followSend(QString requestId, QString xmlFile, int polls);
    // "Pošalji otpremnicu" while a send waits for the state system: opened once, closed before its
    // final word.
    void showSendingProgress();
    void closeSendingProgress();
    QCoro::Task<void> showSentDialog();
    QPointer<ZuvDialogSurface> m_progress;
    QString value(const QString& key) const;

    AppSession m_session;
    QTabWidget* m_tabs = nullptr;
    ZevaEditorFields m_fields;
    // Built before the tabs, which hold their widgets; children of the editor.
    ZevaEditorAttachments* m_attachments = nullptr;
    ZevaEditorBasicTab* m_basic = nullptr;
    ZevaEditorPartiesTab* m_parties = nullptr;
    ZevaEditorDestinationTab* m_destination = nullptr;
    ZevaEditorCarrierTab* m_carrier = nullptr;
    ZevaEditorGoodsTab* m_goodsTab = nullptr;
    QList<QVariantMap> m_magacini;
    QVariantMap m_fglobal;
    // The sender was filled from the firm (0 none, 1 the sender, 2 with the dispatch address).
    int m_senderFromFirm = 0;
    bool m_loading = false;
    QString m_loadError;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_save = nullptr;
    bool m_sending = false;
    bool m_finished = false;
    // The note as the editor filled it by itself (opening, the firm's data, the offered number):
    // what differs from it was changed by the user.
    QJsonObject m_untouched;
    void automatic(const std::function<void()>& change);
    bool m_fromDraft = false;
    QString m_openRequestId;
    // The number this editor last stored on the server: saving it again replaces its own draft.
    QString m_savedBroj;
    bool m_focusedOnce = false;
    QPushButton* m_fiskImport = nullptr;
    // An internal note made from a receipt has a recipient of its own: the seller.
    bool m_primalacFromFisk = false;
    // The recipient's section follows whether the sender stands in for it.
    void showSenderAsRecipient();
    void showFiskImport();
    QJsonObject m_permissions;
    bool m_permissionsLoaded = false;
    QCoro::Task<void> loadPermissions();
    QString m_openXmlFile;
};

// Opens the editor through the dialog framework and completes with how it ended.
QCoro::Task<ZevaEditResult> showZevaEditDialog(QWidget* context, AppSession session, QVariantMap initialData = {},
                                               std::optional<QJsonObject> draft = std::nullopt);

} // namespace zuv
