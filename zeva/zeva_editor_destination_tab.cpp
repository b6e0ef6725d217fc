// The editor's "Odredište" tab: the dispatch and destination addresses, a branch of the recipient
// filling the destination.

#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_address_parts.h"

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
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_row.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSet>
#include <QSignalBlocker>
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

QCoro::Task<void> ZevaEditor::chooseBranch()
{
    QPointer<ZevaEditor> self(this);
    if (m_primalacSifra.trimmed().isEmpty())
        co_await resolvePrimalacSifra();
    if (!self)
        co_return;
    if (m_primalacSifra.trimmed().isEmpty()) {
        co_await message(QStringLiteral("Najpre odaberi primaoca ili unesi PIB primaoca koji postoji u šifarniku partnera."),
                         QStringLiteral("Poslovnice"));
        co_return;
    }
    std::optional<QVariantMap> row;
    if (dialogs().pickBranch)
        row = co_await dialogs().pickBranch(this, m_primalacSifra);
    else
        row = co_await ZevaBranchPicker::pick(this, m_session, m_primalacSifra, m_permissions);
    if (self && row)
        fillDestinationFromBranch(*row);
}

void ZevaEditor::fillDestinationFromBranch(const QVariantMap& row)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString address = ZevaRow::text(row.value(QStringLiteral("adresa"))).replace(blanks, QStringLiteral(" "));
    const QString posta = ZevaRow::text(row.value(QStringLiteral("posta"))).replace(blanks, QStringLiteral(" "));
    // The last word is the house number only when it holds a digit ("Bulevar bb" stays whole).
    QString street = address;
    QString number;
    if (const qsizetype at = address.lastIndexOf(u' '); at > 0) {
        const QString last = address.mid(at + 1);
        if (std::any_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); })) {
            street = address.left(at);
            number = last;
        }
    }
    QString postal = posta;
    QString city;
    if (const qsizetype at = posta.indexOf(u' '); at > 0) {
        postal = posta.left(at);
        city = posta.mid(at + 1);
    }
    field(QStringLiteral("odrediste.ulica"))->setText(street);
    field(QStringLiteral("odrediste.broj"))->setText(number);
    field(QStringLiteral("odrediste.mesto"))->setText(city);
    field(QStringLiteral("odrediste.postanski_broj"))->setText(postal);
    const QString intbr = ZevaRow::text(row.value(QStringLiteral("intbr")));
    field(QStringLiteral("odrediste.sifra_objekta"))->setText(intbr.isEmpty() ? ZevaRow::text(row.value(QStringLiteral("intbrr"))) : intbr);
}

namespace {

QString rowValue(const QVariantMap& row, const QStringList& keys)
{
    return ZevaRow::first(row, keys);
}

QString magacinSifra(const QVariantMap& row)
{
    return rowValue(row, {"sifra", "id", "magacin", "sifmag"});
}

bool partsEmpty(const ZevaAddressParts& p)
{
    return p.street.isEmpty() && p.number.isEmpty() && p.city.isEmpty() && p.postal.isEmpty();
}

} // namespace

QComboBox* ZevaEditor::addWarehouseCombo(QFormLayout* form, const QString& role)
{
    auto* combo = new QComboBox;
    combo->setObjectName(role + QStringLiteral(".magacin"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(20);
    form->addRow(QStringLiteral("Šifra objekta / Magacin"), combo);
    m_warehouseCombos.insert(role, combo);
    connect(combo, &QComboBox::activated, this, [this, role, combo](int index) {
        const QString code = combo->itemData(index).toString().trimmed();
        field(role + QStringLiteral(".sifra_objekta"))->setText(code);
        if (code.isEmpty())
            return;
        for (const QVariantMap& row : std::as_const(m_magacini)) {
            if (magacinSifra(row) == code) {
                fillAddressFromMagacin(role, row);
                return;
            }
        }
    });
    // The code the form holds (typed, loaded or chosen) is the one shown.
    connect(field(role + QStringLiteral(".sifra_objekta")), &QLineEdit::textChanged, this, [this, role] { fillWarehouseChoices(role); });
    fillWarehouseChoices(role);
    return combo;
}

void ZevaEditor::fillWarehouseChoices(const QString& role)
{
    QComboBox* combo = m_warehouseCombos.value(role);
    if (!combo)
        return;
    const QSignalBlocker quiet(combo);
    const QString current = value(role + QStringLiteral(".sifra_objekta"));
    combo->clear();
    combo->addItem(QStringLiteral("Bez izabranog magacina"), QString());
    QSet<QString> seen;
    for (const QVariantMap& row : std::as_const(m_magacini)) {
        const QString code = magacinSifra(row);
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        const QString name = rowValue(row, {"naziv", "naziv1", "opis"});
        combo->addItem(name.isEmpty() ? code : code + QStringLiteral(" - ") + name, code);
    }
    if (!current.isEmpty() && !seen.contains(current))
        combo->addItem(current, current);
    combo->setCurrentIndex(std::max(0, combo->findData(current)));
}

void ZevaEditor::fillAddressFromMagacin(const QString& role, const QVariantMap& row)
{
    const QString street = rowValue(row, {"adresa", "ulica", "gadresa"});
    ZevaAddressParts parts = zevaParseAddressParts(street, rowValue(row, {"mesto", "grad", "posta"}), rowValue(row, {"broj", "br", "kbr"}),
                                                   rowValue(row, {"postanski_broj", "postanski", "pbr", "posta"}), street);
    if (const QString code = magacinSifra(row); !code.isEmpty())
        field(role + QStringLiteral(".sifra_objekta"))->setText(code);
    // A warehouse without an address of its own is at the firm's.
    if (partsEmpty(parts))
        parts = firmAddressParts();
    field(role + QStringLiteral(".ulica"))->setText(parts.street);
    field(role + QStringLiteral(".broj"))->setText(parts.number);
    field(role + QStringLiteral(".mesto"))->setText(parts.city);
    field(role + QStringLiteral(".postanski_broj"))->setText(parts.postal);
    splitStreetNumber(role + QStringLiteral(".ulica"), role + QStringLiteral(".broj"));
}

ZevaAddressParts ZevaEditor::firmAddressParts() const
{
    const QString address = m_session.firmAdresa().trimmed();
    const auto [sessionPostal, sessionCity] = zevaPostalCityParts(m_session.firmMesto());
    const ZevaAddressParts own = zevaParseAddressParts(address, sessionCity, {}, sessionPostal, address);
    ZevaAddressParts fg;
    if (!m_fglobal.isEmpty()) {
        const QString line = rowValue(m_fglobal, {"gadresa", "adresa"});
        const auto [postal, city] = zevaPostalCityParts(rowValue(m_fglobal, {"gposta", "posta"}));
        fg = zevaParseAddressParts(line, city, {}, postal, line);
    }
    const auto pick = [](const QString& a, const QString& b) { return a.isEmpty() ? b : a; };
    return {pick(fg.street, own.street), pick(fg.number, own.number), pick(fg.city, own.city), pick(fg.postal, own.postal)};
}

QWidget* ZevaEditor::buildDestination()
{
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    for (const auto& [role, title] : {std::pair{"otprema", "Adresa otpreme"}, std::pair{"odrediste", "Adresa odredišta"}}) {
        auto* box = new QWidget;
        auto* form = new QFormLayout(box);
        form->addRow(new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(title))));
        const QString r = QString::fromLatin1(role);
        if (r == u"odrediste") {
            m_chooseBranch = new QPushButton(QStringLiteral("Poslovnice"));
            connect(m_chooseBranch, &QPushButton::clicked, this, [this] { chooseBranch(); });
            form->addRow(m_chooseBranch);
            m_chooseBranch->setVisible(m_tip->currentText() != u"Interna");
            connect(m_tip, &QComboBox::currentTextChanged, m_chooseBranch, [this](const QString& tip) { m_chooseBranch->setVisible(tip != u"Interna"); });
        }
        addField(box, r + QStringLiteral(".ulica"), QStringLiteral("Ulica"));
        addField(box, r + QStringLiteral(".broj"), QStringLiteral("Broj"));
        addField(box, r + QStringLiteral(".mesto"), QStringLiteral("Mesto"));
        addField(box, r + QStringLiteral(".postanski_broj"), QStringLiteral("Poštanski broj"));
        QLineEdit* code = addField(box, r + QStringLiteral(".sifra_objekta"), QStringLiteral("Šifra objekta"));
        QComboBox* combo = addWarehouseCombo(form, r);
        h->addWidget(box, 1);
        if (r == u"otprema") {
            // The dispatch point is one of the firm's warehouses: chosen, never typed.
            form->setRowVisible(code, false);
            continue;
        }
        // The destination of an internal note is a warehouse of the firm; any other, the partner's object.
        const auto showCode = [form, code, combo](const QString& tip) {
            form->setRowVisible(code, tip != u"Interna");
            form->setRowVisible(combo, tip == u"Interna");
        };
        showCode(m_tip->currentText());
        connect(m_tip, &QComboBox::currentTextChanged, this, showCode);
    }
    auto* notes = new QWidget;
    auto* form = new QFormLayout(notes);
    addField(notes, QStringLiteral("napomena_na_dokumentu"), QStringLiteral("Napomena na dokumentu"));
    addField(notes, QStringLiteral("napomena_o_isporuci"), QStringLiteral("Napomena o isporuci"));
    (void)form;
    auto* wrap = new QWidget;
    auto* v = new QVBoxLayout(wrap);
    v->addWidget(page);
    v->addWidget(notes);
    return wrap;
}

} // namespace zuv
