#include "goods/roba_details_dialog.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/rob_document_inline_table.h"
#include "goods/rob_panel.h"
#include "platform/app_error.h"
#include "code_lists/common/goods_tariff_dropdown.h"
#include "code_lists/common/sef_unit_picker.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QCoro/QCoroFuture>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

struct FieldInfo
{
    const char* name;
    const char* label;
    int maxLength;
    int tab; // -1: on no tab
};

const FieldInfo kFields[] = {
    {"naziv", "Naziv", 60, 0},
    {"adresa", "Naziv u drugom redu", 40, 0},
    {"matbr", "Barkod", 16, 0},
    {"posta", "Pakovanje", 30, 0},
    {"zirorac", "Gotov proizvod (D/N)", 0, -1},
    {"tel", "Jedinica mere", 0, 0},
    {"fax", "Tarifni broj", 0, 0},
    {"grupa", "Grupa", 6, 0},
    {"porez", "Minimalna količina", 0, 0},
    {"proizv", "Proizvođač", 5, 1},
    {"dobav", "Uvoznik / dobavljač", 5, 1},
    {"marka", "Marka / šifra robne marke", 10, 1},
    {"sifdel", "Oznaka / tip akciznih proizvoda", 8, 1},
    {"partija", "Tip artikla / šifra kupca", 20, 1},
    {"amg", "Amortizaciona grupa", 0, 2},
    {"rvg", "Poreska grupa", 0, 2},
    {"datum", "Datum nabavke OS", 0, 2},
    {"datum2", "Datum aktiviranja OS", 0, 2},
    {"os_rezi", "Rezidualna vrednost OS", 0, 2},
};

bool isDate(const QString& f)
{
    return f == u"datum" || f == u"datum2";
}

} // namespace

const QStringList& RobaDetailsDialog::fields()
{
    static const QStringList names = [] {
        QStringList list;
        for (const FieldInfo& f : kFields)
            list.append(QString::fromLatin1(f.name));
        return list;
    }();
    return names;
}

QString RobaDetailsDialog::label(const QString& field)
{
    for (const FieldInfo& f : kFields) {
        if (field == QLatin1StringView(f.name))
            return QString::fromUtf8(f.label);
    }
    return field;
}

QString RobaDetailsDialog::goodsBatchText(const QVariant& value)
{
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = lead.match(robVariantText(value));
    const ZuvNumber n = m.hasMatch() ? zuvTryParseNumber(m.captured(1)).value_or(ZuvNumber()) : ZuvNumber();
    if (n < ZuvNumber::fromInt(1))
        return QStringLiteral("1");
    QString t = n.toString();
    if (t.endsWith(QStringLiteral(".0")))
        t.chop(2);
    return t;
}

RobaDetailsDialog::RobaDetailsDialog(AppSession session, QVariantMap article, QVariantMap permissions, QWidget* parent)
    : QWidget(parent)
    , ZuvSifarnikExitGuard(this)
    , m_session(std::move(session))
    , m_article(std::move(article))
    , m_permissions(std::move(permissions))
{
    setObjectName(QStringLiteral("RobaDetailsDialog"));
    m_controller = new ZuvTableController(this);
    // A focused text field would take Alt+S as a typed letter before the dialog sees the key.
    auto* saveKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_S), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });
    // Esc, "Zatvori" and the window's close are the framework's guarded exit around this body.
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    auto* heading = new QLabel(title(), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("roba_tabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_pages = new QStackedWidget(this);
    m_pages->setFrameShape(QFrame::StyledPanel);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    QFormLayout* forms[3];
    const char* const titles[] = {"Dodatni podaci", "Ostalo", "Osnovna sredstva"};
    for (int i = 0; i < 3; ++i) {
        // Each form scrolls on its own, so a small dialog still reaches every field.
        auto* scroll = new QScrollArea(m_pages);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget(scroll);
        forms[i] = new QFormLayout(page);
        scroll->setWidget(page);
        m_pages->addWidget(scroll);
        m_tabs->addTab(QString::fromUtf8(titles[i]));
    }
    const bool hideBarcode = m_permissions.value(QStringLiteral("gsw_barkod")).toBool();
    QHBoxLayout* packingRow = nullptr;
    for (const FieldInfo& f : kFields) {
        const QString name = QString::fromLatin1(f.name);
        QLineEdit* line = nullptr;
        QWidget* input = nullptr; // what the form shows and enables: the line or its compound field
        if (name == u"tel") {
            // The goods keep the unit's short label; F2 or the button picks it from the SEF units.
            auto* unit = new SefUnitField(zuvDesktopSession(m_session), QString(), true, false, true, this);
            line = unit->lineEdit();
            input = unit;
        } else if (name == u"fax") {
            // The stored code lives in a hidden line, so that loading, comparing and saving treat it
            // as every other field; the tariff list writes the chosen code into it.
            line = new QLineEdit(this);
            line->hide();
            m_tariff = new ZuvGoodsTariffDropdown(m_session, QString(), true, this);
            connect(m_tariff, &ZuvGoodsTariffDropdown::valueChanged, line, &QLineEdit::setText);
            input = m_tariff;
        } else if (isDate(name)) {
            auto* date = new ZuvEditInput(this);
            date->setDateField(true);
            date->setReplaceOnTyping(false);
            date->setPlaceholderText(QStringLiteral("dd.MM.yyyy"));
            auto* box = new QWidget(this);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(date, 1);
            auto* calendar = new QToolButton(box);
            calendar->setObjectName(QStringLiteral("roba_calendar_") + name);
            calendar->setIcon(zuvIcon(ZuvIcon::Calendar));
            calendar->setToolTip(QStringLiteral("Kalendar (F2)"));
            calendar->setFocusPolicy(Qt::NoFocus);
            connect(calendar, &QToolButton::clicked, this, [this, name] { pickDate(name); });
            row->addWidget(calendar);
            auto* pick = new QShortcut(QKeySequence(Qt::Key_F2), date, nullptr, nullptr, Qt::WidgetShortcut);
            connect(pick, &QShortcut::activated, this, [this, name] { pickDate(name); });
            box->setFocusProxy(date);
            line = date;
            input = box;
        } else {
            line = new QLineEdit(this);
            input = line;
        }
        line->setObjectName(QStringLiteral("roba_") + name);
        if (f.maxLength > 0)
            line->setMaxLength(f.maxLength);
        if (name == u"porez" || name == u"os_rezi") {
            // A quantity and a value: digits with one decimal mark, as a decimal keyboard offers.
            line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*([.,]\\d*)?")), line));
        }
        m_fields.insert(name, line);
        m_inputs.insert(name, input);
        if (name == u"amg" || name == u"rvg") {
            auto* pick = new QShortcut(QKeySequence(Qt::Key_F2), line, nullptr, nullptr, Qt::WidgetShortcut);
            connect(pick, &QShortcut::activated, this, [this, name] { pickGroup(name); });
        }
        if (f.tab < 0 || (name == u"matbr" && hideBarcode)) {
            input->hide();
            continue;
        }
        if (name == u"posta") {
            // "Pakovanje" and "Grupa" share one row.
            auto* pair = new QWidget(this);
            packingRow = new QHBoxLayout(pair);
            packingRow->setContentsMargins(0, 0, 0, 0);
            packingRow->addWidget(input, 3);
            forms[f.tab]->addRow(QString::fromUtf8(f.label), pair);
            continue;
        }
        if (name == u"grupa" && packingRow) {
            packingRow->addWidget(new QLabel(QString::fromUtf8(f.label), this));
            packingRow->addWidget(input, 1);
            continue;
        }
        forms[f.tab]->addRow(QString::fromUtf8(f.label), input);
    }
    m_bomPage = new QWidget(m_pages);
    auto* bomColumn = new QVBoxLayout(m_bomPage);
    auto* batchRow = new QFormLayout();
    m_batch = new QLineEdit(m_bomPage);
    m_batch->setObjectName(QStringLiteral("roba_batch"));
    m_batch->setMaxLength(8);
    m_batch->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), m_batch));
    batchRow->addRow(QStringLiteral("Normativ se odnosi za broj GP:"), m_batch);
    bomColumn->addLayout(batchRow);
    m_bom = new ZuvTable(m_bomPage);
    bomColumn->addWidget(m_bom, 1);
    m_bomPage->hide();

    column->addWidget(m_tabs);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("robaMessage"));
    m_messageLabel->setWordWrap(true);
    QPalette p = m_messageLabel->palette();
    p.setColor(QPalette::WindowText, QColor(0xb3, 0x26, 0x1e));
    m_messageLabel->setPalette(p);
    column->addWidget(m_messageLabel);
    m_progress = robBusyBar(this);
    column->addWidget(m_progress);
    column->addWidget(m_pages, 1);
    // Without pages (loading, or a failed load) this takes the room, so the rest keeps to the top.
    m_noPages = new QWidget(this);
    auto* noPagesColumn = new QVBoxLayout(m_noPages);
    noPagesColumn->setContentsMargins(0, 0, 0, 0);
    m_retry = new QPushButton(QStringLiteral("Ponovi učitavanje"), m_noPages);
    connect(m_retry, &QPushButton::clicked, this, [this] { load(); });
    noPagesColumn->addWidget(m_retry);
    noPagesColumn->addStretch(1);
    column->addWidget(m_noPages, 1);
    auto* buttons = new QHBoxLayout();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    connect(m_close, &QPushButton::clicked, this, [this] { requestSifarnikExit(); });
    buttons->addWidget(m_close);
    buttons->addStretch();
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setObjectName(QStringLiteral("roba_save"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    rebuild();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_guarded = guardSifarnikExit(body);
    outer->addWidget(m_guarded);
    load();
}

SefUnitField* RobaDetailsDialog::unitField() const
{
    return qobject_cast<SefUnitField*>(m_inputs.value(QStringLiteral("tel")));
}

QString RobaDetailsDialog::code() const
{
    return robVariantText(m_article.value(QStringLiteral("sifra")));
}

QString RobaDetailsDialog::title() const
{
    return QStringLiteral("Roba ") + code() + QStringLiteral(" - ") + robVariantText(m_article.value(QStringLiteral("naziv")));
}

bool RobaDetailsDialog::right(const QString& action) const
{
    return m_permissions.value(QStringLiteral("direct_zuv")).toBool() && m_permissions.value(QStringLiteral("can_") + action).toBool();
}

bool RobaDetailsDialog::finishedProduct() const
{
    return m_fields.value(QStringLiteral("zirorac"))->text().trimmed().toUpper() == u"D";
}

bool RobaDetailsDialog::canSave() const
{
    return right(QStringLiteral("edit")) || (finishedProduct() && (right(QStringLiteral("add")) || right(QStringLiteral("delete"))));
}

int RobaDetailsDialog::nextNumber() const
{
    int largest = 0;
    for (const QVariantMap& r : m_normativ)
        largest = qMax(largest, robVariantText(r.value(QStringLiteral("rbr"))).toInt());
    return largest + 1;
}

void RobaDetailsDialog::rebuild()
{
    const bool editable = right(QStringLiteral("edit")) && !m_loading && !m_saving;
    for (QWidget* input : m_inputs)
        input->setEnabled(editable);
    m_batch->setEnabled(right(QStringLiteral("edit")) && !m_saving);
    m_progress->setRunning(m_loading || m_saving);
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());
    m_retry->setVisible(!m_loading && m_revision.isEmpty());
    m_pages->setVisible(!m_loading && !m_revision.isEmpty());
    m_noPages->setVisible(m_loading || m_revision.isEmpty());
    m_save->setVisible(canSave());
    m_save->setEnabled(!m_loading && !m_saving && !m_revision.isEmpty());
    m_close->setEnabled(!m_saving);
    refreshSifarnikBlock();
    // The bill of materials belongs to a finished product only.
    const int bomTab = m_pages->indexOf(m_bomPage);
    if (finishedProduct() && bomTab < 0) {
        m_pages->addWidget(m_bomPage);
        m_tabs->addTab(QStringLiteral("Sastavnica"));
    } else if (!finishedProduct() && bomTab >= 0) {
        m_tabs->removeTab(bomTab);
        m_pages->removeWidget(m_bomPage);
        m_bomPage->hide();
        m_pages->setCurrentIndex(m_tabs->currentIndex());
    }
    rebuildBom();
}

void RobaDetailsDialog::rebuildBom()
{
    const bool canAdd = right(QStringLiteral("add")) && !m_saving;
    const bool canDelete = right(QStringLiteral("delete")) && !m_saving;
    const bool canChange = right(QStringLiteral("edit")) && !m_saving;
    QPointer<RobaDetailsDialog> self(this);
    const auto column = [](const char* key, const char* title, double width, bool editable) {
        ZuvTableColumn c;
        c.key = QString::fromLatin1(key);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.editable = editable;
        return c;
    };
    ZuvTableConfig config;
    ZuvTableColumn component = column("naziv", "Šifra komponente", 145, true);
    component.onCommit = [self](ZuvTableRow& row, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        const QString typed = robVariantText(value);
        if (typed.trimmed().isEmpty())
            co_return QStringLiteral("Izaberite komponentu.");
        if (!self)
            co_return std::nullopt;
        const AppSession session = self->m_session;
        const RobApi api(session.displayWorkServerUrl());
        auto robaLookupReply = robAwait(api.robaLookup(session.firmId(), session.displayPosGod(), session.bearerToken(), typed));
        const QList<RobLookupRow> rows = co_await robaLookupReply;
        const std::optional<RobLookupRow> hit = robResolveLookup(session, QStringLiteral("s_roba"), rows, typed);
        if (!hit)
            co_return QStringLiteral("Šifra robe ne postoji.");
        row[QStringLiteral("naziv")] = hit->sifra;
        row[QStringLiteral("naziv_artikla")] = hit->naziv;
        row[QStringLiteral("jm")] = hit->jm;
        co_return std::nullopt;
    };
    // F2 picks the component from the goods list; the cell's check then fills its name and unit.
    component.lookup = [self](QWidget* anchor, ZuvTableRow&, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
        if (!self)
            co_return std::nullopt;
        ZuvSifarnikPickerOptions options;
        options.initialCode = typed.trimmed();
        const std::optional<QVariantMap> chosen
            = co_await openSifarnikPicker(anchor, QStringLiteral("roba"), self->m_session, QStringLiteral("Roba / materijal"), options);
        if (!chosen)
            co_return std::nullopt;
        co_return ZuvLookupResult::plain(chosen->value(QStringLiteral("sifra")));
    };
    ZuvTableColumn quantity = column("kolicina", "Količina", 120, true);
    quantity.numeric = true;
    quantity.picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("99999999.9999")); };
    quantity.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        QString t = robVariantText(value);
        t.remove(u' ');
        t.replace(u',', u'.');
        const std::optional<ZuvNumber> n = zuvTryParseNumber(t);
        if (!n || *n < ZuvNumber() || *n >= ZuvNumber::fromInt(100000000))
            co_return QStringLiteral("Unesite nenegativnu količinu.");
        co_return std::nullopt;
    };
    ZuvTableColumn kind = column("tip_kol", "Tip", 60, true);
    kind.choices = {{QStringLiteral(" "), QStringLiteral("J.m.")}, {QStringLiteral("%"), QStringLiteral("%")}};
    // Stored blank or as one blank, the quantity is in the unit of measure.
    kind.display = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QString stored = robVariantText(row.value(QStringLiteral("tip_kol")));
        return stored.trimmed().isEmpty() ? QStringLiteral("J.m.") : stored;
    };
    ZuvTableColumn mark = column("mark", "Mark", 55, true);
    // One character at the most: a second one typed is not taken.
    mark.inputFormatters = {[](const ZuvEditValue& previous, const ZuvEditValue& proposed) {
        return proposed.text.size() > 1 ? previous : proposed;
    }};
    mark.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (robVariantText(value).size() > 1)
            co_return QStringLiteral("Dozvoljeno je najviše 1 znakova.");
        co_return std::nullopt;
    };
    config.columns = {column("rbr", "R.br.", 50, false), component, column("naziv_artikla", "Naziv komponente", 245, false),
                      column("jm", "J.m.", 55, false), quantity, kind, mark};
    config.numberKey = QStringLiteral("rbr");
    config.searchKey = QStringLiteral("naziv");
    config.minEditKey = QStringLiteral("kolicina");
    config.allowInsert = canAdd;
    config.allowDelete = canDelete;
    config.rowEditable = [canAdd, canChange](const ZuvTableRow& row) {
        return std::optional<bool>(row.contains(kZuvCreateMode) ? canAdd : canChange);
    };
    config.rowDeletable = [canDelete](const ZuvTableRow&) { return std::optional<bool>(canDelete); };
    config.enterEditsRow = canChange;
    const int next = nextNumber();
    config.newRowDefaults = [next] {
        return ZuvTableRow{{"rbr", next}, {"naziv", QString()}, {"naziv_artikla", QString()}, {"jm", QString()},
                           {"kolicina", 1},   {"tip_kol", QString()}, {"mark", QString()}};
    };
    QList<ZuvTableRow> rows;
    for (const QVariantMap& r : m_normativ)
        rows.append(ZuvTableRow(r));
    ZuvTableParams params;
    params.controller = m_controller;
    params.selectedIndex = m_selected;
    params.editable = canAdd || canChange;
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveBomRow(stored, edited);
    };
    params.onDeleteRow = [self](ZuvTableRow row) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const QString rbr = robVariantText(row.value(QStringLiteral("rbr")));
        self->m_normativ.removeIf([&](const QVariantMap& r) { return robVariantText(r.value(QStringLiteral("rbr"))) == rbr; });
        self->m_selected = self->m_controller->selectionAfterReload(int(self->m_normativ.size()));
        self->rebuildBom();
    };
    if (canAdd)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index;
    };
    m_bom->build(rows, config, params);
}

QCoro::Task<void> RobaDetailsDialog::saveBomRow(ZuvTableRow stored, ZuvTableRow edited)
{
    QVariantMap row;
    for (auto it = edited.begin(); it != edited.end(); ++it) {
        if (!it.key().startsWith(u"__ZUV_"))
            row.insert(it.key(), it.value());
    }
    bool ok = false;
    const int rbr = robVariantText(row.value(QStringLiteral("rbr"))).toInt(&ok);
    if ((ok ? rbr : 1000) > 999)
        throw AppError(QStringLiteral("Najviše 999 redova sastavnice."));
    QList<QVariantMap> copy = m_normativ;
    if (stored.contains(kZuvCreateMode)) {
        copy.append(row);
    } else {
        for (QVariantMap& r : copy) {
            if (robVariantText(r.value(QStringLiteral("rbr"))) == robVariantText(stored.value(QStringLiteral("rbr"))))
                r = row;
        }
    }
    m_normativ = copy;
    m_selected = m_controller->selectionAfterReload(int(m_normativ.size()));
    rebuildBom();
    co_return;
}

QCoro::Task<void> RobaDetailsDialog::load()
{
    QPointer<RobaDetailsDialog> self(this);
    m_loading = true;
    m_message.clear();
    rebuild();
    try {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        const QString article = code();
        auto goodsDetailsReply = robAwait(api.goodsDetails(article, m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
        const QJsonObject reply = co_await goodsDetailsReply;
        if (!self)
            co_return;
        const QJsonObject row = reply.value(QStringLiteral("row")).toObject();
        for (const QString& f : fields()) {
            const QJsonValue v = row.value(f);
            m_fields[f]->setText(isDate(f) ? zuvD2c(v.toVariant()) : robText(v));
            m_loaded.insert(f, fieldText(f));
        }
        m_tariff->setValue(m_fields[QStringLiteral("fax")]->text());
        const QJsonValue regbr = row.contains(QStringLiteral("regbr")) ? row.value(QStringLiteral("regbr")) : reply.value(QStringLiteral("regbr"));
        m_batch->setText(goodsBatchText(regbr.toVariant()));
        m_normativ.clear();
        const QJsonArray normativ = reply.value(QStringLiteral("normativ")).toArray();
        for (const QJsonValue& v : normativ)
            m_normativ.append(v.toObject().toVariantMap());
        m_revision = robText(reply.value(QStringLiteral("revision")));
        markSifarnikSaved();
    } catch (const std::exception& e) {
        if (self)
            m_message = QStringLiteral("Učitavanje artikla: ") + robErrorText(e);
    }
    if (self) {
        m_loading = false;
        rebuild();
        // After the frame: a reading that ended at once (its worker done before it was awaited) ends
        // before the card is shown, and the showing puts the keyboard on the first control it finds.
        QTimer::singleShot(0, this, [this] { placeKeyboard(); });
    }
}

void RobaDetailsDialog::placeKeyboard()
{
    // The fields open only now: the keyboard, placed on the first control while they were closed,
    // goes into the name unless it was moved meanwhile; a card that cannot be changed keeps it on
    // "Zatvori" (the tabs that just appeared, or nothing at all, could hold it).
    if (!m_message.isEmpty())
        return;
    QLineEdit* name = m_fields.value(QStringLiteral("naziv"));
    QWidget* focused = QApplication::focusWidget();
    // The guard's wrapper holds it only so that Esc works before anything else is focused.
    const bool nowhereChosen = !focused || focused == m_close || focused == this || focused == m_guarded || !isAncestorOf(focused)
        || focused == m_tabs || m_pages->isAncestorOf(focused);
    if (!nowhereChosen)
        return;
    if (name && name->isEnabled() && name->isVisible())
        name->setFocus(Qt::OtherFocusReason);
    else if (!right(QStringLiteral("edit")) && m_close->isEnabled())
        m_close->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> RobaDetailsDialog::pickGroup(QString field)
{
    QPointer<RobaDetailsDialog> self(this);
    ZuvSifarnikOpenOptions options;
    options.initialCode = m_fields[field]->text();
    std::optional<QVariantMap> chosen;
    try {
        const SifarnikRepository repository(m_session);
        const QString table = field == u"amg" ? QStringLiteral("s_amg") : QStringLiteral("s_rvg");
        chosen = co_await ZuvSifarnik::open(this, repository, table, options);
    } catch (const std::exception& e) {
        if (self) {
            m_message = robErrorText(e);
            rebuild();
        }
        co_return;
    }
    if (self && chosen)
        m_fields[field]->setText(chosen->value(QStringLiteral("sifra")).toString());
}

QString RobaDetailsDialog::fieldText(const QString& name) const
{
    const QString text = m_fields.value(name)->text();
    // The date mask leaves its dots in a field whose digits were all removed: that is no date.
    if (isDate(name) && !text.contains(QRegularExpression(QStringLiteral("\\d"))))
        return QString();
    return text;
}

QCoro::Task<void> RobaDetailsDialog::pickDate(QString field)
{
    if (!m_inputs.value(field)->isEnabled())
        co_return;
    QPointer<RobaDetailsDialog> self(this);
    ZuvDatePickerDialog::Options options;
    options.firstDate = QDate(1900, 1, 1);
    options.lastDate = QDate(2100, 12, 31);
    options.initialDate = zuvParseDateOnly(fieldText(field)).value_or(QDate::currentDate());
    const std::optional<QDate> picked = co_await showZuvDatePicker(this, options);
    if (!self)
        co_return;
    if (picked)
        m_fields[field]->setText(zuvD2c(*picked));
    m_fields[field]->setFocus();
}

QCoro::Task<void> RobaDetailsDialog::save()
{
    if (!canSave() || m_loading || m_saving || m_running || m_revision.isEmpty())
        co_return;
    QPointer<RobaDetailsDialog> self(this);
    m_running = true;
    const bool finished = co_await m_controller->finishEditing();
    if (!self)
        co_return;
    if (!finished) {
        m_running = false;
        co_return;
    }
    m_saving = true;
    m_message.clear();
    rebuild();
    std::optional<QString> failure;
    QJsonObject changed;
    if (canEdit()) {
        for (const QString& f : fields()) {
            QString text = fieldText(f);
            if (text == m_loaded.value(f))
                continue;
            if ((f == u"amg" || f == u"rvg") && !text.trimmed().isEmpty()) {
                const QString table = f == u"amg" ? QStringLiteral("s_amg") : QStringLiteral("s_rvg");
                std::optional<QString> resolved;
                // A failed look-up must end the save with its text, not leave the dialog saving.
                try {
                    const SifarnikRepository repository(m_session);
                    resolved = co_await ZuvSifarnik::resolve(repository, table, text);
                } catch (const std::exception& e) {
                    if (!self)
                        co_return;
                    failure = robErrorText(e);
                    break;
                }
                if (!self)
                    co_return;
                if (!resolved) {
                    failure = QStringLiteral("Izaberite postojeću grupu: ") + label(f) + u'.';
                    break;
                }
                text = *resolved;
            }
            if (isDate(f) && !text.trimmed().isEmpty() && !zuvParseDateOnly(zuvDateOnly(text))) {
                failure = QStringLiteral("Neispravan datum: ") + label(f) + u'.';
                break;
            }
            if (f == u"zirorac")
                text = text.trimmed().toUpper();
            changed.insert(f, text);
        }
    }
    if (!failure) {
        QJsonObject body{{"row", changed}, {"revision", m_revision}};
        if (finishedProduct()) {
            QJsonArray rows;
            for (const QVariantMap& r : m_normativ) {
                QJsonObject kept;
                for (const char* key : {"rbr", "naziv", "kolicina", "tip_kol", "mark"})
                    kept.insert(QLatin1StringView(key), QJsonValue::fromVariant(r.value(QLatin1StringView(key))));
                rows.append(kept);
            }
            body.insert(QStringLiteral("batch"), m_batch->text());
            // The server keeps the batch under its stored name.
            body.insert(QStringLiteral("regbr"), m_batch->text());
            body.insert(QStringLiteral("normativ"), rows);
        }
        m_lastRequest = body;
        try {
            const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
            const QString article = code();
            auto goodsDetailsReply = robAwait(api.goodsDetails(article, m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), body));
            co_await goodsDetailsReply;
            if (!self)
                co_return;
            m_running = false;
            m_saving = false;
            emit saved();
            co_return;
        } catch (const std::exception& e) {
            failure = robErrorText(e);
        }
    }
    if (!self)
        co_return;
    m_message = *failure;
    m_running = false;
    m_saving = false;
    rebuild();
}

QVariantMap RobaDetailsDialog::values() const
{
    QVariantMap v;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        v.insert(it.key(), fieldText(it.key()));
    v.insert(QStringLiteral("batch"), m_batch->text());
    QJsonArray rows;
    for (const QVariantMap& r : m_normativ)
        rows.append(QJsonObject::fromVariantMap(r));
    v.insert(QStringLiteral("rows"), QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    const std::optional<ZuvTableRow>& working = m_bom->workingRow();
    v.insert(QStringLiteral("working"), working ? QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(working->toMap())).toJson())
                                                : QStringLiteral("null"));
    return v;
}

QCoro::Task<bool> showRobaDetailsDialog(QWidget* context, AppSession session, QVariantMap article,
                                        QVariantMap permissions)
{
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = QStringLiteral("sifarnik.roba.details");
    config.initialSize = QSizeF(800, 640);
    const AppSession s = session;
    const QVariantMap a = article, p = permissions;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [=](ZuvDialogSurface* surfaceNow) {
            QPointer<ZuvDialogSurface> guard(surfaceNow);
            return new ZuvResizableDialog(surfaceNow, config, [=](QWidget* parent) {
                auto* dialog = new RobaDetailsDialog(s, a, p, parent);
                QObject::connect(dialog, &RobaDetailsDialog::saved, dialog, [guard] {
                    if (guard)
                        guard->finish(true);
                });
                return dialog;
            });
        },
        ZuvDialogOptions{false});
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.toBool();
}

} // namespace zuv
