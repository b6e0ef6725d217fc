#include "erac/window/erac_home_page.h"

#include <algorithm>

#include <QFontMetrics>
#include <array>

#include "reports/screens/zuv_report_question_dialogs.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_module_registry.h"
#include "erac/register/erac_background_sync.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/service_key_status_banner.h"
#include "app/login/login_screen.h"
#include "app/server/api_client.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"

#include <QScreen>
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "erac/window/erac_window_support.h"

namespace zuv {

using namespace erac_window;

// ---- search criteria ----

std::optional<QDate> EracSearchCriteria::parseDisplayDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // An impossible day is no date: 31.02.2024 does not pass as 2 March.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

bool EracSearchCriteria::filters() const
{
    if (!id.trimmed().isEmpty() || !number.trimmed().isEmpty() || !pib.trimmed().isEmpty() || !partner.trimmed().isEmpty()
        || !statuses.isEmpty())
        return true;
    return !allDates && (from || to);
}

bool EracSearchCriteria::matches(const EracRow& row) const
{
    if (!statuses.isEmpty() && !statuses.contains(row.status))
        return false;
    const auto contains = [](const QString& field, const QString& wanted) {
        const QString w = wanted.trimmed().toLower();
        return w.isEmpty() || field.toLower().contains(w);
    };
    if (!contains(row.invoiceId, id) || !contains(row.invoiceNo, number) || !contains(row.pib, pib) || !contains(row.partnerName, partner))
        return false;
    if (allDates)
        return true;
    const auto date = parseDisplayDate(row.issueDate);
    if (!date)
        return false;
    if (from && *date < *from)
        return false;
    if (to && *date > *to)
        return false;
    return true;
}

// ---- the document grid ----

QList<EracRow> EracHomePage::shownRows() const
{
    const EracSearchCriteria& c = tab() == Received ? m_receivedSearch : m_sentSearch;
    QList<EracRow> out;
    for (const EracRow& r : allRows())
        if (c.matches(r))
            out.append(r);
    if (!m_sortColumn)
        return out;
    const SortColumn column = *m_sortColumn;
    const auto compare = [column](const EracRow& a, const EracRow& b) {
        switch (column) {
        case SortColumn::Id:
            return compareIds(a.invoiceId, b.invoiceId);
        case SortColumn::Document:
            return naturalCompare(a.invoiceNo, b.invoiceNo);
        case SortColumn::LastStatusChange:
            return a.statusTimestamp.compare(b.statusTimestamp);
        }
        return 0;
    };
    const bool ascending = m_sortAscending;
    std::stable_sort(out.begin(), out.end(), [&](const EracRow& a, const EracRow& b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
    return out;
}

int EracHomePage::naturalCompare(const QString& a, const QString& b)
{
    const auto runs = [](const QString& t) {
        QStringList out;
        for (qsizetype i = 0; i < t.size();) {
            const bool digit = t[i] >= u'0' && t[i] <= u'9';
            qsizetype j = i + 1;
            while (j < t.size() && ((t[j] >= u'0' && t[j] <= u'9') == digit))
                ++j;
            out.append(t.mid(i, j - i));
            i = j;
        }
        return out;
    };
    const QStringList x = runs(a);
    const QStringList y = runs(b);
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
        bool okX = false;
        bool okY = false;
        const qint64 nx = x[i].toLongLong(&okX);
        const qint64 ny = y[i].toLongLong(&okY);
        const bool numbers = okX && okY && x[i][0].isDigit() && y[i][0].isDigit();
        const int c = numbers ? (nx < ny ? -1 : nx > ny ? 1 : 0) : x[i].toLower().compare(y[i].toLower());
        if (c != 0)
            return c;
    }
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

int EracHomePage::compareIds(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const qint64 x = a.trimmed().toLongLong(&okA);
    const qint64 y = b.trimmed().toLongLong(&okB);
    if (okA && okB)
        return x < y ? -1 : x > y ? 1 : 0;
    return a.toLower().compare(b.toLower());
}

void EracHomePage::changeSort(SortColumn column)
{
    if (m_sortColumn == column) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = column;
        m_sortAscending = column != SortColumn::LastStatusChange;
    }
    redraw();
    m_grid->setFocus();
}

void EracHomePage::selectRow(int index)
{
    // The rows the grid was built from: a key in the grid must not filter and sort the list again.
    const QList<EracRow>& rows = m_gridRows;
    if (index < 0 || index >= rows.size())
        return;
    m_selected = rows[index];
    m_openButton->setEnabled(true);
    updatePostingButton();
}

void EracHomePage::fillGrid(const QList<EracRow>& rows)
{
    const bool inbound = tab() == Received;
    ZuvTableConfig config;
    // The three sortable headers are buttons that show the order: an arrow up or down on the
    // sort column, a grey two-way arrow on the others.
    const std::array<std::pair<SortColumn, QString>, 3> sortable{{{SortColumn::Id, QStringLiteral("ID")},
        {SortColumn::Document, QStringLiteral("Broj dokumenta")}, {SortColumn::LastStatusChange, QStringLiteral("Poslednja promena")}}};
    if (m_sortHeaders.isEmpty()) {
        QPointer<EracHomePage> self(this);
        for (const auto& [column, title] : sortable) {
            auto* header = new QPushButton(m_grid);
            header->setObjectName(QStringLiteral("eracSort%1").arg(int(column)));
            header->setFlat(true);
            header->setFocusPolicy(Qt::NoFocus);
            header->setCursor(Qt::PointingHandCursor);
            connect(header, &QPushButton::clicked, this, [self, column = column] {
                if (self)
                    self->changeSort(column);
            });
            m_sortHeaders.append(header);
        }
    }
    for (int i = 0; i < int(sortable.size()); ++i) {
        const bool current = m_sortColumn == sortable[size_t(i)].first;
        const QString arrow = current ? (m_sortAscending ? QStringLiteral(" ↑") : QStringLiteral(" ↓")) : QStringLiteral(" ⇅");
        m_sortHeaders[i]->setText(sortable[size_t(i)].second + arrow);
        m_sortHeaders[i]->setStyleSheet(current ? QStringLiteral("QPushButton { font-weight: bold; border: none; }")
                                                : QStringLiteral("QPushButton { font-weight: bold; border: none; color: #333; }"));
    }
    const auto sortableColumn = [this](const char* key, int index, double width) {
        // Never narrower than its header with the arrow ("Poslednja promena ⇅" in bold).
        QFont bold = m_sortHeaders[index]->font();
        bold.setBold(true);
        const int header = QFontMetrics(bold).horizontalAdvance(m_sortHeaders[index]->text()) + 16;
        ZuvTableColumn c = gridColumn(key, m_sortHeaders[index]->text(), std::max(width, double(header)));
        c.header = m_sortHeaders[index];
        return c;
    };
    config.columns = {sortableColumn("id", 0, 100), sortableColumn("broj", 1, 155),
        gridColumn("predmet", QStringLiteral("(Ozn) Predmet"), 165), gridColumn("status", QStringLiteral("Status"), 120),
        sortableColumn("promena", 2, 125),
        gridColumn("partner", inbound ? QStringLiteral("PIB, dobavljač") : QStringLiteral("PIB, kupac"), 210),
        gridColumn("iznos", QStringLiteral("Iznos"), 105, true), gridColumn("poziv", QStringLiteral("Poziv na broj"), 170)};
    config.rowActions = {};
    config.rowHeight = 34;
    config.wholeRows = true;
    config.gutterWidth = 14;
    config.hostScrollBar = true;
    QList<ZuvTableRow> tableRows;
    tableRows.reserve(rows.size());
    int selectedIndex = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const EracRow& r = rows[i];
        if (m_selected && m_selected->invoiceId == r.invoiceId && m_selected->direction == r.direction)
            selectedIndex = i;
        tableRows.append(ZuvTableRow{{QStringLiteral("id"), r.invoiceId}, {QStringLiteral("broj"), r.invoiceNo},
            {QStringLiteral("predmet"), r.subjectDisplay()}, {QStringLiteral("status"), r.statusText.isEmpty() ? r.status : r.statusText},
            {QStringLiteral("promena"), r.statusTimestampText}, {QStringLiteral("partner"), r.partnerPibText()},
            {QStringLiteral("iznos"), r.amountText()}, {QStringLiteral("poziv"), r.paymentReference()}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = selectedIndex;
    QPointer<EracHomePage> self(this);
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->selectRow(index);
    };
    params.onActivate = [self](int index) {
        if (!self)
            return;
        self->selectRow(index);
        self->openSelected();
    };
    m_gridRows = rows;
    m_grid->build(std::move(tableRows), config, std::move(params));
    if (!rows.isEmpty() && !m_selected)
        m_selected = rows[selectedIndex];
    m_openButton->setEnabled(m_selected.has_value());
    updatePostingButton();
}

// An empty grid passes its keys on: Enter over it tells the user what to do first (or opens a
// selected document that the filter hides).
void EracHomePage::keyPressEvent(QKeyEvent* event)
{
    if (tab() != Prepared && !m_busy && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_gridRows.isEmpty()) {
        openSelected();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> EracHomePage::openSelected()
{
    if (!m_selected) {
        showMessage(QStringLiteral("Prvo označite dokument u tabeli."));
        co_return;
    }
    QPointer<EracHomePage> self(this);
    co_await showEracDetailDialog(this, m_repository, *m_selected);
    if (self)
        co_await load();
}

QCoro::Task<void> EracHomePage::openSearch()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    const EracSearchCriteria current = criteria();
    const int year = m_session.posGod.toInt() > 0 ? m_session.posGod.toInt() : QDate::currentDate().year();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [current, year, inbound = tab() == Received](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSearchDialog"));
        dialog->setTitle(QStringLiteral("Pretraga dokumenata"));
        auto* content = new QWidget();
        auto* grid = new QGridLayout(content);
        const auto field = [&](int row, const QString& label, const QString& name, const QString& value) {
            auto* edit = new QLineEdit(value, content);
            edit->setObjectName(name);
            grid->addWidget(new QLabel(label, content), row, 0);
            grid->addWidget(edit, row, 1, 1, 3);
            return edit;
        };
        QLineEdit* id = field(0, QStringLiteral("ID"), QStringLiteral("eracSearchId"), current.id);
        QLineEdit* number = field(1, QStringLiteral("Broj dokumenta"), QStringLiteral("eracSearchNumber"), current.number);
        QLineEdit* pib = field(2, QStringLiteral("PIB"), QStringLiteral("eracSearchPib"), current.pib);
        QLineEdit* partner = field(3, inbound ? QStringLiteral("Naziv dobavljača") : QStringLiteral("Naziv kupca"), QStringLiteral("eracSearchPartner"), current.partner);
        grid->addWidget(new QLabel(QStringLiteral("Statusi"), content), 4, 0);
        QList<QCheckBox*> boxes;
        for (int i = 0; i < statusLabels().size(); ++i) {
            auto* box = new QCheckBox(statusLabels()[i].second, content);
            box->setObjectName(QStringLiteral("eracSearchStatus") + statusLabels()[i].first);
            box->setProperty("code", statusLabels()[i].first);
            box->setChecked(current.statuses.contains(statusLabels()[i].first));
            grid->addWidget(box, 5 + i / 4, i % 4);
            boxes.append(box);
        }
        // The period: "Svi datumi", or the days from and to; a month sets both at once.
        auto* allDates = new QCheckBox(QStringLiteral("Svi datumi"), content);
        allDates->setObjectName(QStringLiteral("eracSearchAllDates"));
        allDates->setChecked(current.allDates);
        const QDate today = QDate::currentDate();
        const auto dateField = [&](const QString& name, const std::optional<QDate>& value) {
            auto* edit = new QDateEdit(value.value_or(today), content);
            edit->setObjectName(name);
            edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            edit->setMinimumDate(QDate(2021, 1, 1));
            edit->setMaximumDate(QDate(today.year() + 1, 12, 31));
            edit->setEnabled(!current.allDates);
            return edit;
        };
        QDateEdit* fromEdit = dateField(QStringLiteral("eracSearchFrom"), current.from ? current.from : current.to);
        QDateEdit* toEdit = dateField(QStringLiteral("eracSearchTo"), current.to ? current.to : current.from);
        auto* period = new QHBoxLayout();
        period->addWidget(allDates);
        period->addWidget(new QLabel(QStringLiteral("Period:"), content));
        period->addWidget(new QLabel(QStringLiteral("Od"), content));
        period->addWidget(fromEdit);
        period->addWidget(new QLabel(QStringLiteral("Do"), content));
        period->addWidget(toEdit);
        period->addStretch(1);
        grid->addLayout(period, 7, 0, 1, 4);
        QObject::connect(allDates, &QCheckBox::toggled, dialog, [fromEdit, toEdit](bool all) {
            fromEdit->setEnabled(!all);
            toEdit->setEnabled(!all);
        });
        keepDateOrder(dialog, fromEdit, toEdit);
        grid->addWidget(new QLabel(QStringLiteral("Odaberi mesec"), content), 8, 0);
        auto* month = new QComboBox(content);
        month->setObjectName(QStringLiteral("eracSearchMonth"));
        month->addItem(QStringLiteral("-"));
        for (int m = 1; m <= 12; ++m)
            month->addItem(QStringLiteral("%1.%2").arg(m, 2, 10, QChar(u'0')).arg(year), QDate(year, m, 1));
        if (!current.allDates && current.from)
            month->setCurrentIndex(std::max(0, month->findData(QDate(current.from->year(), current.from->month(), 1))));
        QObject::connect(month, &QComboBox::currentIndexChanged, dialog, [month, allDates, fromEdit, toEdit] {
            const QDate first = month->currentData().toDate();
            if (!first.isValid())
                return;
            allDates->setChecked(false);
            toEdit->setDate(first.addMonths(1).addDays(-1));
            fromEdit->setDate(first);
        });
        grid->addWidget(month, 8, 1, 1, 3);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* clear = dialog->addAction(QStringLiteral("Poništi filter"));
        QObject::connect(clear, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariantMap{{QStringLiteral("cleared"), true}}); });
        QPushButton* search = dialog->addAction(QStringLiteral("Pretraga"), ZuvConfirmDialog::ActionStyle::Filled, true);
        QObject::connect(search, &QPushButton::clicked, dialog, [=] {
            QVariantMap c{{QStringLiteral("id"), id->text()}, {QStringLiteral("number"), number->text()},
                {QStringLiteral("pib"), pib->text()}, {QStringLiteral("partner"), partner->text()}};
            QStringList codes;
            for (QCheckBox* b : boxes)
                if (b->isChecked())
                    codes.append(b->property("code").toString());
            c.insert(QStringLiteral("statuses"), codes);
            c.insert(QStringLiteral("allDates"), allDates->isChecked());
            c.insert(QStringLiteral("from"), fromEdit->date());
            c.insert(QStringLiteral("to"), toEdit->date());
            dialog->closeWith(c);
        });
        // Enter in the partner's name searches; in the other fields it moves on.
        QObject::connect(partner, &QLineEdit::returnPressed, search, &QPushButton::click);
        for (auto [field, next] : {std::pair{id, number}, std::pair{number, pib}, std::pair{pib, partner}})
            QObject::connect(field, &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!self || !answer.isValid())
        co_return;
    const QVariantMap c = answer.toMap();
    if (c.value(QStringLiteral("cleared")).toBool()) {
        criteria() = {};
        m_selected.reset();
        redraw();
        m_grid->setFocus();
        co_return;
    }
    EracSearchCriteria next;
    next.id = c.value(QStringLiteral("id")).toString().trimmed();
    next.number = c.value(QStringLiteral("number")).toString().trimmed();
    next.pib = c.value(QStringLiteral("pib")).toString().trimmed();
    next.partner = c.value(QStringLiteral("partner")).toString().trimmed();
    for (const QString& code : c.value(QStringLiteral("statuses")).toStringList())
        next.statuses.insert(code);
    next.allDates = c.value(QStringLiteral("allDates")).toBool();
    if (!next.allDates) {
        next.from = c.value(QStringLiteral("from")).toDate();
        next.to = c.value(QStringLiteral("to")).toDate();
    }
    criteria() = next;
    m_selected.reset();
    redraw();
}

} // namespace zuv
