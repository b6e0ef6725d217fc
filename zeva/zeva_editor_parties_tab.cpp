// The editor's "Pošiljalac/Primalac" tab: the sender from the firm, the recipient typed or chosen
// from the partners, with its partner code.

#include "zeva/zeva_edit_dialog.h"

#include "app/server/sifarnici_api_client.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "platform/app_error.h"
#include "platform/sef_units.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_editor_fisk.h"
#include "zeva/zeva_lookup_dialogs.h"
#include "fiscal/receipts/fisk_checks.h"
#include "fiscal/receipts/fisk_repository.h"
#include "zeva/zeva_address_parts.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_row.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDate>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

QWidget* ZevaEditor::buildParties()
{
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    for (const auto& [role, title] : {std::pair{"posiljalac", "Pošiljalac"}, std::pair{"primalac", "Primalac"}}) {
        auto* box = new QWidget;
        auto* form = new QFormLayout(box);
        form->addRow(new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(title))));
        const QString r = QString::fromLatin1(role);
        if (r == u"primalac") {
            m_choosePartner = new QPushButton(QStringLiteral("Odaberi partnera"));
            connect(m_choosePartner, &QPushButton::clicked, this, [this] { choosePartner(); });
            form->addRow(m_choosePartner);
            // An internal note's recipient is the sender itself: no partner to choose.
            m_choosePartner->setVisible(m_tip->currentText() != u"Interna");
            connect(m_tip, &QComboBox::currentTextChanged, m_choosePartner, [this](const QString& tip) { m_choosePartner->setVisible(tip != u"Interna"); });
        }
        addField(box, r + QStringLiteral(".naziv"), QStringLiteral("Naziv *"));
        addField(box, r + QStringLiteral(".pib"), QStringLiteral("pib *"));
        addField(box, r + QStringLiteral(".maticni_broj"), QStringLiteral("Matični broj"));
        addField(box, r + QStringLiteral(".jbkjs"), QStringLiteral("jbkjs"));
        // A street typed over is a new address: the whole line it came with no longer holds.
        connect(addField(box, r + QStringLiteral(".ulica"), QStringLiteral("Ulica")), &QLineEdit::textEdited, this,
                [this, r] { m_partyAdresa.remove(r); });
        addField(box, r + QStringLiteral(".mesto"), QStringLiteral("Mesto"));
        addField(box, r + QStringLiteral(".postanski_broj"), QStringLiteral("Poštanski broj"));
        addField(box, r + QStringLiteral(".kontakt"), QStringLiteral("Ime"));
        addField(box, r + QStringLiteral(".telefon"), QStringLiteral("Telefon"));
        addField(box, r + QStringLiteral(".email"), QStringLiteral("Email"));
        h->addWidget(box, 1);
    }
    // The recipient's partner code follows the typed identifiers.
    for (const char* key : {"primalac.pib", "primalac.jbkjs"})
        connect(field(QString::fromLatin1(key)), &QLineEdit::editingFinished, this, [this] { resolvePrimalacSifra(); });
    return page;
}

QString ZevaEditor::storedCode(const QVariantMap& row)
{
    const QString code = row.value(QStringLiteral("sifra")).toString();
    return code.trimmed().isEmpty() ? QString() : code;
}

std::pair<QString, QString> ZevaEditor::postalParts(const QString& posta)
{
    // "21000 Novi Sad": the postal code is the leading five digits, the place what follows.
    static const QRegularExpression postal(QStringLiteral("^(\\d{5})\\s*(.*)$"));
    const auto m = postal.match(posta);
    const QString code = m.hasMatch() ? m.captured(1) : QString();
    const QString city = m.hasMatch() && !m.captured(2).trimmed().isEmpty() ? m.captured(2).trimmed() : posta;
    return {code, city};
}

QCoro::Task<void> ZevaEditor::choosePartner()
{
    QPointer<ZevaEditor> self(this);
    const std::optional<QVariantMap> row = co_await pickCodeListRow(QStringLiteral("s_pp"));
    if (!self || !row)
        co_return;
    fillPartner(*row);
    co_await checkRecipientRegistered(false);
}

void ZevaEditor::fillPartner(const QVariantMap& row)
{
    const auto text = [&row](const char* key) { return ZevaRow::text(row.value(QString::fromLatin1(key))); };
    const auto [code, city] = postalParts(text("posta"));
    field(QStringLiteral("primalac.naziv"))->setText(text("naziv"));
    field(QStringLiteral("primalac.ulica"))->setText(text("adresa"));
    field(QStringLiteral("primalac.mesto"))->setText(city);
    field(QStringLiteral("primalac.postanski_broj"))->setText(code);
    field(QStringLiteral("primalac.pib"))->setText(text("pib"));
    field(QStringLiteral("primalac.maticni_broj"))->setText(text("matbr"));
    field(QStringLiteral("primalac.jbkjs"))->setText(text("id"));
    field(QStringLiteral("primalac.telefon"))->setText(text("tel"));
    field(QStringLiteral("primalac.email"))->setText(text("email"));
    // A code keeps its stored form: padded codes ("    1") name their branches as stored.
    m_primalacSifra = storedCode(row);
    m_partyAdresa.insert(QStringLiteral("primalac"), text("adresa"));
    // The goods go to the partner's delivery address, else to its seat, cut into its parts.
    const QString line = text("adr_isp").isEmpty() ? text("adresa") : text("adr_isp");
    const ZevaAddressParts parts = zevaParseAddressParts(line, city, {}, code, line);
    field(QStringLiteral("odrediste.ulica"))->setText(parts.street);
    field(QStringLiteral("odrediste.broj"))->setText(parts.number);
    field(QStringLiteral("odrediste.mesto"))->setText(parts.city);
    field(QStringLiteral("odrediste.postanski_broj"))->setText(parts.postal);
    splitStreetNumber(QStringLiteral("odrediste.ulica"), QStringLiteral("odrediste.broj"));
    // The recipient that transports the goods is the carrier, with a vehicle and driver of its own.
    if (m_nacin->currentText() == u"Prevoz primaoca") {
        clearPrevoznikFields();
        clearVozacVoziloFields();
        fillPrevoznikFromPrimalac();
    }
}

QCoro::Task<void> ZevaEditor::resolvePrimalacSifra()
{
    QPointer<ZevaEditor> self(this);
    const QString jbkjs = value(QStringLiteral("primalac.jbkjs"));
    const QString pib = value(QStringLiteral("primalac.pib"));
    std::optional<QVariantMap> found;
    try {
        QFuture<std::optional<QVariantMap>> lookup = SifarnikRepository(m_session).findPartnerByPibOrJbkjs(jbkjs, pib);
        found = co_await zeva::awaited(std::move(lookup));
    } catch (const std::exception&) {
        // Without the local code list the code stays unknown.
    }
    if (self)
        m_primalacSifra = found ? storedCode(*found) : QString();
}

} // namespace zuv
