/*
 * Shows the storage a firm uses, first as cards for one chosen firm, then as a table of all firms
 * that can be printed or exported. Both dialogs read the figures as JSON through storageUsage()
 * inside a coroutine, keep them in a member and let refresh() set the widgets. Small helpers turn
 * JSON values into size and date texts. storageAllFirmsExportRow() builds the ten cells that the
 * table, the PDF and the workbook share, in the order of storageAllFirmsHeaders(). A dialog can
 * close while a read is pending, so load() and exportTable() check a QPointer after waiting.
 */
#include "admin/databases/storage_usage_dialog.h"
#include "admin/databases/storage_browser_dialog.h"
#include "ui/widgets/zuv_icon.h"

#include "app/desktop/zuv_module_services.h"

#include "admin/databases/selected_business_year.h"
#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/export/zuv_xlsx_writer.h"
#include "app/server/sifarnici_api_client.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "app/session/login_http.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_focus_keeper.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

#include <cmath>

#include <algorithm>

namespace zuv::admin {

QString StorageUsageFirm::label() const
{
    // A name of nothing but spaces counts as missing, so no dangling separator is shown: id "12"
    // with name "Alfa" gives "12 - Alfa", with a blank name just "12". The trimming is for the
    // test; the name itself is joined as it came.
    return firmName.trimmed().isEmpty() ? firmId : firmId + QStringLiteral(" - ") + firmName;
}

namespace {

// The units are powers of 1024 and the unit is picked before rounding. So 1536 gives "1.50 KB",
// while 1048575 is still below the MB step and comes out as "1024.00 KB".
QString sizeOf(double v)
{
    if (v >= 1073741824.0)
        return QString::number(v / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    if (v >= 1048576.0)
        return QString::number(v / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    if (v >= 1024.0)
        return QString::number(v / 1024.0, 'f', 2) + QStringLiteral(" KB");
    // Whole bytes have no decimals and are cut, not rounded: 1023.9 gives "1023 B". Negative
    // values also end up here, since they pass none of the steps above.
    return QString::number(static_cast<qint64>(std::trunc(v))) + QStringLiteral(" B");
}

} // namespace

// Call it with the exception caught at that moment, as load() does with std::current_exception().
// The all-firms table builds its failure text without the "Exception: " prefix, so it does not go
// through here.
QString storageFailureText(const std::exception_ptr& e)
{
    return QStringLiteral("Exception: ") + databaseErrorText(cleanErrorMessage(e));
}

// Takes a count sent as a JSON number or as text: 2048 and " 2048 " both give "2.00 KB". Null, a
// missing field and text that is no number give "0 B", so a caller can pass the result of value()
// without checking that the key exists.
QString storageSizeText(const QJsonValue& value)
{
    if (value.isDouble())
        return sizeOf(value.toDouble());
    bool ok = false;
    const double v = value.toVariant().toString().trimmed().toDouble(&ok);
    return sizeOf(ok && std::isfinite(v) ? v : 0.0);
}

// Stricter than storageSizeText(): a count sent as text is not parsed, so "2048" gives "0 B" here
// and "2.00 KB" there. Swapping the two changes what is shown.
QString storageBrowserSizeText(const QJsonValue& value)
{
    return sizeOf(value.isDouble() ? value.toDouble() : 0.0);
}

// Tries the formats from the fullest to the plainest and gives up without an error: an empty value
// returns an empty text, and a text that fits no format is returned trimmed but otherwise as it
// came.
QString storageDateText(const QJsonValue& value)
{
    const QString text = value.toVariant().toString().trimmed();
    if (text.isEmpty())
        return {};
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) {
        // A text with a day alone stands for local midnight, so the conversion below leaves the
        // day as it is: "2024-03-05" becomes "05.03.2024 00:00".
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            at = QDateTime(day, QTime(0, 0));
    }
    if (!at.isValid())
        return text;
    // A time with "Z" or an offset is moved to this computer's zone, which can change the day:
    // "2024-03-05T23:30:00Z" is shown as "06.03.2024 00:30" at UTC+1. A time without a zone is
    // taken as local already.
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Keeps the order of the rows and searches the "name" field without regard to case. Entries that
// are not objects are dropped even when the search is empty, so the result can be shorter than the
// input with no search typed. Callers must therefore not use an index into the result as an index
// into `rows`.
QJsonArray storageVisibleRows(const QJsonArray& rows, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    QJsonArray visible;
    for (const QJsonValue& r : rows) {
        if (!r.isObject())
            continue;
        // A row without a name reads as an empty text, so it is shown while nothing is searched
        // for and disappears at the first letter typed.
        if (needle.isEmpty() || r.toObject().value(QStringLiteral("name")).toString().toLower().contains(needle))
            visible.append(r);
    }
    return visible;
}

namespace {

// The one way the dialogs here are opened, so they share the same options. The caller chooses just
// whether a click beside the dialog closes it: the main usage dialog passes false, the ones opened
// over it pass true.
ZuvDialogSurface* showStorageDialog(QWidget* context, const ZuvDialogBuilder& builder, bool barrierDismissible)
{
    ZuvDialogOptions options;
    options.barrierDismissible = barrierDismissible;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    return showZuvDialog(context, builder, options);
}

// A card of one group: its icon, the title in bold over the subtitle, and at the right the size in
// bold before an arrow; the whole card is one button.
QPushButton* usageCard(QWidget* parent, ZuvIcon glyph, const QString& title)
{
    auto* card = new QPushButton(parent);
    // The button has no text of its own, so its title is given as the accessible name. The click
    // handler in StorageUsageDialog reads it back as the title of the browser dialog, so a change
    // here also changes that title.
    card->setAccessibleName(title);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(card);
    // A button asks only for its own text's size; the card is as tall as its two lines.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("storageCardIcon"));
    icon->setPixmap(zuvIcon(glyph).pixmap(QSize(28, 28), card->devicePixelRatioF()));
    icon->setFixedSize(28, 28);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ZuvElidedLabel(title, card);
    name->setObjectName(QStringLiteral("storageCardTitle"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    // Starts empty because the text depends on the figures. refresh() finds this label and the
    // size label by their object names and uses the result without a null test, so those names
    // must stay as they are in both places.
    auto* subtitle = new ZuvElidedLabel(QString(), card);
    subtitle->setObjectName(QStringLiteral("storageCardSubtitle"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* size = new QLabel(card);
    size->setObjectName(QStringLiteral("storageCardSize"));
    size->setFont(bold);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(size);
    auto* arrow = new QLabel(card);
    arrow->setPixmap(zuvIcon(ZuvIcon::ChevronRight).pixmap(QSize(20, 20), card->devicePixelRatioF()));
    row->addWidget(arrow);
    // The labels cover most of the button. Letting the mouse pass through them makes hover and
    // clicks reach the button wherever the pointer stands. The loop has to run after the labels
    // are made, as it reaches just those that exist by then.
    for (QLabel* label : card->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

// A row of the database list: its icon, the name, and the size in bold at the right.
QWidget* databaseRow(QWidget* parent, const QJsonObject& database)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("storageDatabase"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(10);
    auto* icon = new QLabel(line);
    icon->setObjectName(QStringLiteral("storageDatabaseIcon"));
    icon->setPixmap(zuvIcon(ZuvIcon::Storage).pixmap(QSize(22, 22), line->devicePixelRatioF()));
    row->addWidget(icon);
    auto* name = new ZuvElidedLabel(database.value(QStringLiteral("name")).toString(), line);
    name->setObjectName(QStringLiteral("storageDatabaseName"));
    row->addWidget(name, 1);
    // Goes through the tolerant size text, so a count sent as text is read too and a database
    // without a size shows "0 B".
    auto* size = new QLabel(storageSizeText(database.value(QStringLiteral("size_bytes"))), line);
    size->setObjectName(QStringLiteral("storageDatabaseSize"));
    QFont bold = size->font();
    bold.setBold(true);
    size->setFont(bold);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(size);
    return line;
}

// ---- one firm ----

// The all-firms view for as long as it is open; its arguments live in this frame.
QCoro::Task<void> allFirmsView(QPointer<QWidget> context, QString serverUrl, QString token, QList<StorageUsageFirm> firms)
{
    // The task is handed over to run with the window maximised, and the dialog that asked for it
    // may be gone by the time it starts. Then there is nothing to show the view over, and the task
    // ends at once.
    if (!context)
        co_return;
    QPointer<ZuvDialogSurface> surface = showStorageAllFirmsDialog(context, serverUrl, token, firms);
    // Waiting here keeps the task unfinished until the view closes. Without it the task would end
    // right after opening, and the window would be put back while the view is still on the screen.
    co_await zuvDialogResult(surface);
}

// The help finds the dialog's topic by its class name, which the meta-object gives.
class StorageUsageDialog : public ZuvConfirmDialog
{
    Q_OBJECT

public:
    StorageUsageDialog(QString serverUrl, QList<StorageUsageFirm> firms, QString token)
        : m_serverUrl(std::move(serverUrl))
        , m_api(m_serverUrl)
        , m_firms(std::move(firms))
        , m_token(std::move(token))
    {
        setObjectName(QStringLiteral("storageUsageDialog"));
        setKeyboardActions(true);
        setTitle(QStringLiteral("Zauzeće prostora"));
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* top = new QHBoxLayout;
        auto* firmLabel = new QLabel(QStringLiteral("Firma"), content);
        m_firm = new ZuvElidedComboBox(content);
        m_firm->setObjectName(QStringLiteral("storageFirm"));
        // A long firm name is cut in the field instead of widening the dialog.
        m_firm->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_firm->setMinimumContentsLength(20);
        // The entries follow the order of m_firms exactly, and chosen() uses the combo's index as
        // an index into that list. Sorting or filtering one without the other would show one firm
        // and read another.
        for (const StorageUsageFirm& f : std::as_const(m_firms))
            m_firm->addItem(f.label());
        firmLabel->setBuddy(m_firm);
        m_refresh = new QPushButton(QStringLiteral("Osveži"), content);
        m_refresh->setObjectName(QStringLiteral("storageReload"));
        m_all = new QPushButton(QStringLiteral("Sve firme"), content);
        m_all->setObjectName(QStringLiteral("storageAllFirms"));
        top->addWidget(firmLabel);
        top->addWidget(m_firm, 1);
        top->addWidget(m_refresh);
        top->addWidget(m_all);
        layout->addLayout(top);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, content);
        m_progress->setIndicatorSize(6);
        layout->addWidget(m_progress);
        m_error = new QLabel(content);
        m_error->setObjectName(QStringLiteral("storageError"));
        m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
        m_error->setWordWrap(true);
        layout->addWidget(m_error);
        m_figures = new QWidget(content);
        auto* figures = new QVBoxLayout(m_figures);
        figures->setContentsMargins(0, 0, 0, 0);
        auto* line = new QHBoxLayout;
        m_storageLine = new QLabel(m_figures);
        m_storageLine->setObjectName(QStringLiteral("storageKind"));
        m_total = new QLabel(m_figures);
        m_total->setObjectName(QStringLiteral("storageTotal"));
        QFont bold = m_total->font();
        bold.setBold(true);
        m_total->setFont(bold);
        m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_total->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        line->addWidget(m_storageLine, 1);
        line->addWidget(m_total);
        figures->addLayout(line);
        m_limitBar = new QProgressBar(m_figures);
        // Hundredths of a percent, so that the bar moves for small changes: 37.25 % is set as
        // 3725. refresh() multiplies by 100 to match this range, and the two must change together.
        m_limitBar->setRange(0, 10000);
        m_limitBar->setTextVisible(false);
        m_limitText = new QLabel(m_figures);
        m_limitText->setObjectName(QStringLiteral("storageLimit"));
        figures->addWidget(m_limitBar);
        figures->addWidget(m_limitText);
        // Each entry ties a title to the field of the figures that holds its size and to the group
        // its browser opens. The empty group marks the MySQL card, which has no folders to browse
        // and opens the list of databases instead.
        const struct
        {
            const char* title;
            const char* key;
            const char* group;
            ZuvIcon icon;
        } cards[] = {{"eRačuni", "erac_bytes", "ERAC", ZuvIcon::Receipt},
                     {"eOtpremnice", "zeva_bytes", "ZEVA", ZuvIcon::Lorry},
                     {"Ostala dokumentacija", "documents_bytes", "DOCUMENTS", ZuvIcon::FolderOpen},
                     {"Fiskalni računi", "fisk_bytes", "FISK", ZuvIcon::PointOfSale},
                     {"MySQL baze", "mysql_bytes", "", ZuvIcon::Storage}};
        // The cards scroll in their own area, so the figures above stay where they are.
        auto* cardArea = new QScrollArea(m_figures);
        cardArea->setObjectName(QStringLiteral("storageCards"));
        cardArea->setFrameShape(QFrame::NoFrame);
        cardArea->setWidgetResizable(true);
        cardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* cardBox = new QWidget(cardArea);
        auto* cardList = new QVBoxLayout(cardBox);
        cardList->setContentsMargins(0, 4, 0, 0);
        for (const auto& c : cards) {
            QPushButton* card = usageCard(cardBox, c.icon, QString::fromUtf8(c.title));
            card->setObjectName(QStringLiteral("storageCard_") + (*c.group ? QString::fromLatin1(c.group) : QStringLiteral("MYSQL")));
            // The key and the group travel on the button itself, so refresh() and the click
            // handler need no second table. `cards` is local to the constructor and is gone by the
            // time either of them runs.
            card->setProperty("key", QString::fromLatin1(c.key));
            card->setProperty("group", QString::fromLatin1(c.group));
            cardList->addWidget(card);
            m_cards.append(card);
            connect(card, &QPushButton::clicked, this, [this, card] {
                const QString group = card->property("group").toString();
                // The databases come with the figures already read, so this branch needs no
                // further call to the server. The other branch opens a dialog of its own for the
                // group.
                if (group.isEmpty())
                    showDatabases();
                else
                    browse(group, card->accessibleName());
            });
        }
        cardList->addStretch();
        cardArea->setWidget(cardBox);
        figures->addWidget(cardArea, 1);
        layout->addWidget(m_figures, 1);
        setContent(content);
        addCloseAction(QStringLiteral("Zatvori"), true);
        // 760 x 610 where the window has room; in a smaller one the dialog keeps inside it and the
        // cards' list gives up the height.
        zuvFitDialogColumn(this, QSizeF(responsiveDialogWidth(this, 760), responsiveDialogHeight(this, 610)), {.sizeIsRows = true});
        connect(m_refresh, &QPushButton::clicked, this, [this] { startLoad(); });
        // The main window is maximised while the all-firms view is open, and put back after.
        connect(m_all, &QPushButton::clicked, this, [this] {
            // The task gets copies of the address, the token and the firms, and a QPointer to the
            // dialog, because it can outlive the click and even the dialog. It must not go back to
            // members through `this`.
            QPointer<QWidget> context(this);
            QCoro::Task<void> showing = zuvRunMaximized(
                this, [context, url = m_serverUrl, token = m_token, firms = m_firms] { return allFirmsView(context, url, token, firms); });
            Q_UNUSED(showing);
        });
        // `activated` comes from the operator's own choice and not from changes made in code, so
        // filling the combo starts no read. It also comes when the same firm is picked again,
        // which reads its figures anew.
        connect(m_firm, &QComboBox::activated, this, [this] { startLoad(); });
        // Puts the widgets in their empty state before the first read: no figures, no error text
        // and no running bar.
        refresh();
        // The read starts from the event loop, after the constructor has returned and the dialog
        // can be shown. With `this` as the context, the timer's call is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { startLoad(); });
    }

private:
    // Null when there are no firms, as the combo's index is then -1. The pointer leads into
    // m_firms, so a caller that passes the firm on to something lasting longer takes a copy, as
    // browse() does.
    const StorageUsageFirm* chosen() const
    {
        const int i = m_firm->currentIndex();
        return i >= 0 && i < m_firms.size() ? &m_firms[i] : nullptr;
    }

    void startLoad()
    {
        // A QCoro task starts running at the call and goes on after its handle is dropped, so
        // there is nothing to wait for here. Failures do not get lost with the handle: load()
        // catches them itself.
        QCoro::Task<> loading = load();
        Q_UNUSED(loading);
    }

    QCoro::Task<> load()
    {
        const StorageUsageFirm* firm = chosen();
        if (!firm)
            co_return;
        QPointer<StorageUsageDialog> self(this);
        // "Osveži" and the firm go grey while the figures are read; the keys come back after.
        ZuvFocusKeeper keys(this);
        m_loading = true;
        m_errorText.clear();
        // Comes after the focus keeper is made: this call disables the controls, and a disabled
        // widget loses the keyboard focus. The figures of the previous read stay in m_usage but
        // are hidden while m_loading is set.
        refresh();
        std::optional<QJsonObject> usage;
        QString failure;
        try {
            // The future is held in a named variable because it is used twice, for the wait and
            // for result(). A failure of the read is rethrown to this block and becomes the text
            // in the dialog.
            QFuture<QJsonObject> reading = m_api.storageUsage(firm->firmId, m_token);
            co_await reading;
            usage = reading.result();
        } catch (...) {
            failure = storageFailureText(std::current_exception());
        }
        // The operator may have closed the dialog during the wait. From here on the members are
        // used, so this test has to come first; that is also why the outcome is gathered in local
        // variables.
        if (!self)
            co_return;
        // After a failure this empties m_usage. Otherwise the figures of the firm chosen before
        // would come back under the name of the new one, beside the error.
        m_usage = usage;
        m_errorText = failure;
        m_loading = false;
        refresh();
        keys.restore();
    }

    // The one place that turns m_loading, m_errorText and m_usage into what is seen. Code that
    // changes any of them calls this afterwards, or the screen keeps the old state.
    void refresh()
    {
        m_firm->setEnabled(!m_loading);
        m_refresh->setEnabled(!m_loading);
        m_all->setEnabled(!m_loading);
        m_progress->setRunning(m_loading);
        m_error->setText(m_errorText);
        m_error->setVisible(!m_errorText.isEmpty());
        // The figures hide both during a read and after a failed one. The early return below then
        // leaves the old texts in the labels, which does no harm while their parent is hidden.
        m_figures->setVisible(!m_loading && m_usage.has_value());
        if (!m_usage)
            return;
        const QJsonObject& u = *m_usage;
        const QString type = u.value(QStringLiteral("storage_type")).toString();
        const QString provider = u.value(QStringLiteral("storage_provider")).toString().trimmed();
        m_storageLine->setText(QStringLiteral("Storage: ") + (type.isEmpty() ? QStringLiteral("-") : type)
                               + (provider.isEmpty() ? QString() : QStringLiteral(" / ") + provider));
        m_total->setText(QStringLiteral("Ukupno fajlovi: ") + storageSizeText(u.value(QStringLiteral("used_bytes"))));
        // Just the JSON value true counts as unlimited. A missing field, 1 or the text "true" is
        // treated as a limited storage, with its bar and its limit shown.
        const bool unlimited = u.value(QStringLiteral("unlimited")) == QJsonValue(true);
        // Read as a JSON number; a text gives 0, unlike the sizes beside it. The clamp keeps the
        // bar within its range, so a firm at 112.5 % shows a full bar and "100.00 %".
        const double percent = std::clamp(u.value(QStringLiteral("percent")).toDouble(), 0.0, 100.0);
        m_limitBar->setVisible(!unlimited);
        m_limitBar->setValue(int(percent * 100));
        m_limitText->setText(unlimited ? QStringLiteral("Limit prostora nije postavljen.")
                                       : QStringLiteral("Limit: ") + storageSizeText(u.value(QStringLiteral("limit_bytes")))
                                             + QStringLiteral("    Slobodno: ") + storageSizeText(u.value(QStringLiteral("free_bytes")))
                                             + QStringLiteral("    ") + QString::number(percent, 'f', 2) + QStringLiteral(" %"));
        for (QPushButton* card : std::as_const(m_cards)) {
            const QString group = card->property("group").toString();
            QString subtitle = group.isEmpty() ? QString() : QStringLiteral("Kliknite za pregled foldera i fajlova");
            // The subtitle is worked out anew at each refresh, so this note goes away again when
            // the next firm chosen has another storage type.
            if (group == u"DOCUMENTS" && type == u"LOCAL")
                subtitle = QStringLiteral("LOCAL storage – na WEB-u se prikazuje samo sadržaj koji postoji na serveru");
            auto* shownSubtitle = card->findChild<ZuvElidedLabel*>(QStringLiteral("storageCardSubtitle"));
            shownSubtitle->setText(subtitle);
            // An empty label would still take up a line in the card. The MySQL card has no
            // subtitle and shows its title alone.
            shownSubtitle->setVisible(!subtitle.isEmpty());
            card->findChild<QLabel*>(QStringLiteral("storageCardSize"))->setText(storageSizeText(u.value(card->property("key").toString())));
        }
    }

    void browse(const QString& group, const QString& title)
    {
        const StorageUsageFirm* firm = chosen();
        if (!firm)
            return;
        // Copied because the builder below captures by value: capturing the pointer would copy
        // just the address of an entry in m_firms. The address and the token are copied for the
        // same reason, so the builder does not depend on this dialog.
        const StorageUsageFirm f = *firm;
        const QString url = m_serverUrl, token = m_token;
        showStorageDialog(this, [=](ZuvDialogSurface*) { return newStorageBrowserDialog(url, token, f, group, title); }, true);
    }

    void showDatabases()
    {
        const StorageUsageFirm* firm = chosen();
        // The list comes from the last successful read, so without one there is nothing to open.
        // `databases` and `label` are taken out now, and the builder works from these copies.
        if (!firm || !m_usage)
            return;
        const QJsonArray databases = m_usage->value(QStringLiteral("mysql_databases")).toArray();
        const QString label = firm->label();
        showStorageDialog(this, [=](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("storageDatabases"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("MySQL baze – ") + label);
            auto* content = new QWidget;
            content->setMinimumSize(620, 420);
            auto* l = new QVBoxLayout(content);
            int shown = 0;
            for (const QJsonValue& v : databases) {
                if (!v.isObject())
                    continue;
                // Counts the rows shown and not the position in the array, so a skipped entry
                // leaves no stray line: for null, A, B the result is A, a line, B. The same count
                // tells below whether to say that nothing was found, which also covers an array
                // with no objects in it.
                if (shown > 0) {
                    auto* rule = new QFrame(content);
                    rule->setFrameShape(QFrame::HLine);
                    rule->setFrameShadow(QFrame::Plain);
                    rule->setStyleSheet(QStringLiteral("color: palette(mid);"));
                    l->addWidget(rule);
                }
                l->addWidget(databaseRow(content, v.toObject()));
                ++shown;
            }
            if (shown == 0) {
                auto* none = new QLabel(QStringLiteral("Za ovu firmu nije pronađena MySQL baza."), content);
                none->setAlignment(Qt::AlignCenter);
                l->addWidget(none);
            }
            l->addStretch();
            dialog->setContent(content);
            dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        }, true);
    }

    // Has to stay declared before m_api. Members are initialised in the order of declaration, and
    // m_api is built from this member after the constructor's parameter has been moved from.
    QString m_serverUrl;
    server::SifarniciApiClient m_api;
    QList<StorageUsageFirm> m_firms;
    QString m_token;
    // Empty before the first read and after a failed one, which is different from an object whose
    // fields are missing: that one is shown, with sizes of "0 B".
    std::optional<QJsonObject> m_usage;
    bool m_loading = false;
    QString m_errorText;

    QComboBox* m_firm = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_all = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_figures = nullptr;
    QLabel* m_storageLine = nullptr;
    QLabel* m_total = nullptr;
    QProgressBar* m_limitBar = nullptr;
    QLabel* m_limitText = nullptr;
    QList<QPushButton*> m_cards;
};

} // namespace

// The arguments are taken by value because a coroutine keeps its parameters in its own frame,
// where references could dangle after the first wait. `context` is used just before that wait. The
// task ends when the dialog closes, and the dialog's result is not used.
QCoro::Task<> showStorageUsageDialog(QString serverUrl, QWidget* context, QList<StorageUsageFirm> firms, QString token)
{
    ZuvDialogSurface* shown = showStorageDialog(context, [=](ZuvDialogSurface*) { return new StorageUsageDialog(serverUrl, firms, token); },
                                                false);
    QCoro::Task<QVariant> closing = zuvDialogResult(shown);
    co_await closing;
}

} // namespace zuv::admin

// ---- all firms ----

namespace zuv::admin {

// Ten titles whose order is shared with storageAllFirmsExportRow(). The table, the PDF and the
// workbook each put the two together by position, so a new column has to be added in both, and in
// the widths and column counts of all three.
const QStringList& storageAllFirmsHeaders()
{
    static const QStringList headers{QStringLiteral("Firma"),         QStringLiteral("Storage"),    QStringLiteral("eRačuni"),
                                     QStringLiteral("eOtpremnice"),   QStringLiteral("Dokumentacija"), QStringLiteral("Fiskalni"),
                                     QStringLiteral("MySQL baze"),    QStringLiteral("Ukupno fajlovi"), QStringLiteral("Limit"),
                                     QStringLiteral("Slobodno")};
    return headers;
}

// Gives the free space and, where there is a limit, its share on a second line: 5 GB free of 20 GB
// gives "5.00 GB" over "25.00 %". FreeSpaceDelegate splits the text at that line break, so the
// separator matters to the drawing.
QString storageFreeWithPercent(const QJsonObject& r)
{
    if (r.value(QStringLiteral("unlimited")) == QJsonValue(true))
        return QStringLiteral("-");
    // Reads a count in the same two forms as storageSizeText(), a number or text, so the share is
    // worked out from the same values as the sizes shown. `ok` stays false for a JSON number,
    // which is why the test asks for both.
    const auto bytes = [](const QJsonValue& v) {
        bool ok = false;
        const double d = v.isDouble() ? v.toDouble() : v.toVariant().toString().trimmed().toDouble(&ok);
        return v.isDouble() || ok ? d : 0.0;
    };
    const double free = bytes(r.value(QStringLiteral("free_bytes")));
    const double limit = bytes(r.value(QStringLiteral("limit_bytes")));
    // Without a limit above zero the share has no meaning and the division below would be by zero,
    // so the free space stands alone.
    if (limit <= 0)
        return storageSizeText(free);
    // More free space than the limit is shown as 100 %, and a negative one as 0 %; the size on the
    // first line is not changed by this.
    return storageSizeText(free) + u'\n' + QString::number(std::clamp(free / limit * 100.0, 0.0, 100.0), 'f', 2) + QStringLiteral(" %");
}

// Always gives ten cells, also for a failed firm, so a row fits the header wherever it is used. A
// record must already carry "firm_label", which load() of the all-firms view adds to the figures
// it reads.
QStringList storageAllFirmsExportRow(const QJsonObject& r)
{
    const QString label = r.value(QStringLiteral("firm_label")).toString();
    // The presence of the key decides, not its value, so even an empty error text makes a failed
    // row: the label, the message, then eight dashes.
    if (r.contains(QStringLiteral("error"))) {
        QStringList row{label, QStringLiteral("GREŠKA: ") + r.value(QStringLiteral("error")).toString()};
        while (row.size() < 10)
            row.append(QStringLiteral("-"));
        return row;
    }
    return {label,
            r.value(QStringLiteral("storage_type")).toString(),
            storageSizeText(r.value(QStringLiteral("erac_bytes"))),
            storageSizeText(r.value(QStringLiteral("zeva_bytes"))),
            storageSizeText(r.value(QStringLiteral("documents_bytes"))),
            storageSizeText(r.value(QStringLiteral("fisk_bytes"))),
            storageSizeText(r.value(QStringLiteral("mysql_bytes"))),
            storageSizeText(r.value(QStringLiteral("used_bytes"))),
            r.value(QStringLiteral("unlimited")) == QJsonValue(true) ? QStringLiteral("Bez limita")
                                                                     : storageSizeText(r.value(QStringLiteral("limit_bytes"))),
            storageFreeWithPercent(r)};
}

// Works from its arguments alone and touches no widget, as it is called on the UI thread for
// printing and on a worker thread for the export. The first function makes a writer ready for use,
// the second fills it with the table.
QByteArray buildStorageAllFirmsPdf(const QList<QJsonObject>& records, const QString& created)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    return ZuvPdfTableWriter::withPageTotal(
        [regular, bold, &created] {
            auto writer = std::make_unique<ZuvPdfTableWriter>(regular, zuvA4Landscape(), 20, 7);
            writer->setBoldFace(bold);
            writer->setDocumentTitle(QStringLiteral("Zauzeće prostora svih firmi"));
            // `created` is copied into this function because the writer keeps it for the footers;
            // the outer function holds just a reference.
            writer->setFooterLeft([created](int) { return QStringLiteral("Datum izrade: ") + created; });
            return writer;
        },
        [&records](ZuvPdfTableWriter& w) {
            w.startSection({ZuvPdfHeaderLine{QStringLiteral("ZAUZEĆE PROSTORA SVIH FIRMI"), 14, true}});
            // One weight for each of the ten columns, 2.4 + 1.1 + 8 × 1.25 = 13.5 in all. The
            // firm's name gets the widest share, the eight figures equal ones.
            QList<qreal> weights{2.4, 1.1};
            for (int i = 0; i < 8; ++i)
                weights.append(1.25);
            ZuvPdfRowStyle head;
            head.widths = zuvPdfScaledWidths(weights, w.contentWidth());
            head.size = 7;
            head.inset = 5;
            head.bold = true;
            head.fill = QColor(224, 224, 224);
            // Starts as a copy of the header's style so that the widths, the type size and the
            // inset agree and the columns line up. Just the bold face and the grey fill are taken
            // back, and the alignments are added for the body.
            ZuvPdfRowStyle body = head;
            body.bold = false;
            body.fill.reset();
            for (int i = 0; i < 10; ++i)
                body.alignments.append(i < 2 ? ZuvAlign::Left : ZuvAlign::Right);
            w.startTable({{head, storageAllFirmsHeaders()}}, body);
            for (const QJsonObject& r : records)
                w.addRow(storageAllFirmsExportRow(r));
            w.endTable();
        });
}

// The cells are the same formatted texts as in the PDF, such as "1.50 GB", and not byte counts.
// Like the PDF builder it uses no widget, which lets exportTable() run it on a worker thread.
QByteArray buildStorageAllFirmsXlsx(const QList<QJsonObject>& records, const QString& created)
{
    QList<QStringList> rows;
    for (const QJsonObject& r : records)
        rows.append(storageAllFirmsExportRow(r));
    ZuvXlsxLayout layout;
    layout.sheetName = QStringLiteral("Zauzece prostora");
    layout.titleRows = {QStringLiteral("ZAUZEĆE PROSTORA SVIH FIRMI"), QStringLiteral("Datum izrade: ") + created};
    layout.columnWidths = {28, 13, 18, 18, 18, 18, 18, 18, 18, -1};
    layout.blankRowAfterTitles = true;
    layout.frozenHeader = true;
    layout.autoFilter = true;
    layout.a4LandscapeFitToWidth = true;
    const ZuvExportListRows list(rows);
    return buildZuvXlsx(storageAllFirmsHeaders(), list, layout);
}

// `ending` has to be in lower case with its dot, since the path is lowered for the comparison:
// "Tabela.PDF" stays as it is, "Tabela" becomes "Tabela.pdf", and "Tabela.xlsx" saved as a PDF
// becomes "Tabela.xlsx.pdf". The path really written is returned, so the notice can name it.
QString saveStorageExport(QString path, const QString& ending, const QByteArray& bytes)
{
    path = path.trimmed();
    if (!path.toLower().endsWith(ending))
        path += ending;
    // QSaveFile writes beside the target and puts the new file in its place at commit(). If any of
    // the three steps fails, the function throws before a commit has succeeded and an older file
    // of that name keeps its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Fajl nije upisan: ") + path);
    return path;
}

namespace {

// The free space and its share below it: the two lines centred on each other, the pair standing
// at the cell's right edge like the other figures.
class FreeSpaceDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The item's own text: the view's copy has its line break turned into a line separator.
        const QStringList lines = index.data(Qt::DisplayRole).toString().split(u'\n');
        // With the text emptied the style draws the rest of the cell, that is the background, the
        // selection and the focus. The text is then drawn once, below, in its own layout.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        painter->save();
        painter->setFont(opt.font);
        // Measured as drawn on this device.
        const QFontMetrics metrics = painter->fontMetrics();
        int block = 0;
        for (const QString& line : lines)
            block = std::max(block, metrics.horizontalAdvance(line));
        // The same margin the grid keeps beside the text of its other cells.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
        const QColor ink = opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        // A selected cell uses the selection's text colour even if the item has a colour of its
        // own, which might not be readable on the highlight. An item without one gives an invalid
        // value here and falls back to `ink`.
        painter->setPen(index.data(Qt::ForegroundRole).canConvert<QBrush>() && !(opt.state & QStyle::State_Selected)
                            ? index.data(Qt::ForegroundRole).value<QBrush>().color()
                            : ink);
        // Each line centred in a block as wide as the longer one, the block at the right.
        painter->drawText(QRect(area.right() + 1 - block, area.top(), block, area.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                          lines.join(u'\n'));
        // The view draws its other cells with this same painter, so the font and the pen set above
        // must not stay on it.
        painter->restore();
    }
};

// The all-firms content asks for the size its window gives it; where the dialog has less room
// beside its margins it takes that room instead of being cut at the dialog's edge.
class WindowSizedContent : public QWidget
{
public:
    // `wanted` is both the preferred and the largest size, so it must not be below the minimum set
    // here. The dialog's constructor sees to that by clamping to the same 720 x 480 from below.
    explicit WindowSizedContent(QSize wanted)
        : m_wanted(wanted)
    {
        setMinimumSize(720, 480);
        setMaximumSize(wanted);
    }
    QSize sizeHint() const override { return m_wanted; }

private:
    QSize m_wanted;
};

// The help finds the dialog's topic by its class name, which the meta-object gives.
class AllFirmsUsageDialog : public ZuvConfirmDialog
{
    Q_OBJECT

public:
    // `window`: the size of the application window, which the content follows.
    AllFirmsUsageDialog(QString serverUrl, QString token, QList<StorageUsageFirm> firms, QSize window)
        : m_api(std::move(serverUrl))
        , m_token(std::move(token))
        , m_firms(std::move(firms))
    {
        setObjectName(QStringLiteral("storageAllFirmsDialog"));
        setKeyboardActions(true);
        setTitle(QStringLiteral("Zauzeće prostora svih firmi"));
        // The content is the window less 80 and the dialog's margins come on top of it: the dialog
        // keeps a smaller margin to the window than the usual one, so the content is not narrowed.
        setProperty("zuvDialogInset", kWindowInset);
        // A window of 1280 x 800 gives 1200 x 630, and one of 1920 x 1080 reaches the upper
        // bounds, 1420 x 720. Without a window the size passed is -1 x -1, and the lower bounds
        // give 720 x 480.
        auto* content = new WindowSizedContent(QSize(std::clamp(window.width() - 80, 720, 1420), std::clamp(window.height() - 170, 480, 720)));
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, content);
        m_progress->setIndicatorSize(6);
        layout->addWidget(m_progress);
        m_table = new QTableWidget(0, 10, content);
        m_table->setObjectName(QStringLiteral("storageAllTable"));
        m_table->setHorizontalHeaderLabels(storageAllFirmsHeaders());
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->verticalHeader()->hide();
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_table->setWordWrap(true);
        m_table->horizontalHeader()->setFixedHeight(48);
        // The columns make a box 1320 wide that scrolls sideways in a narrower window.
        const int widths[] = {220, 220, 110, 110, 110, 110, 110, 110, 110, 110};
        for (int c = 0; c < 10; ++c)
            m_table->setColumnWidth(c, widths[c]);
        // Column 9 is the one whose text can have two lines. A view does not take ownership of its
        // delegate, so the table is given as the parent and deletes it.
        m_table->setItemDelegateForColumn(9, new FreeSpaceDelegate(m_table));
        layout->addWidget(m_table, 1);
        setContent(content);
        m_print = addAction(QStringLiteral("Print"));
        m_export = addAction(QStringLiteral("Export"));
        m_reload = addAction(QStringLiteral("Osveži"));
        addCloseAction(QStringLiteral("Zatvori"), true);
        connect(m_print, &QPushButton::clicked, this, [this] { print(); });
        connect(m_export, &QPushButton::clicked, this, [this] {
            QCoro::Task<> exporting = exportTable();
            Q_UNUSED(exporting);
        });
        connect(m_reload, &QPushButton::clicked, this, [this] { startLoad(); });
        // Has to stay last: the task runs right here up to its first wait, and on the way it uses
        // the table, the bar and the three buttons.
        startLoad();
    }

private:
    void startLoad()
    {
        QCoro::Task<> loading = load();
        Q_UNUSED(loading);
    }

    // One firm after another: the table grows row by row while the operator watches.
    QCoro::Task<> load()
    {
        // Two of these runs must not overlap, as both would add rows to the same table. refresh()
        // disables the reload button while m_loading is set, which keeps a second one from
        // starting.
        QPointer<AllFirmsUsageDialog> self(this);
        ZuvFocusKeeper keys(this);
        m_loading = true;
        m_records.clear();
        m_table->setRowCount(0);
        refresh();
        for (const StorageUsageFirm& firm : m_firms) {
            QJsonObject record;
            // The try stands inside the loop, so a firm that cannot be read becomes a record with
            // an "error" field and the next firm is still read.
            try {
                QFuture<QJsonObject> reading = m_api.storageUsage(firm.firmId, m_token);
                co_await reading;
                record = reading.result();
            } catch (...) {
                record = QJsonObject{{"error", databaseErrorText(cleanErrorMessage(std::current_exception()))}};
            }
            // Comes before the members and before the loop goes on, since m_firms belongs to the
            // dialog too. The list is set in the constructor and not changed later, so the loop
            // may be suspended in the middle of it.
            if (!self)
                co_return;
            // Added after the read, to figures and failures alike, because the row builder takes
            // the first cell from this field.
            record.insert(QStringLiteral("firm_label"), firm.label());
            m_records.append(record);
            appendRow(record);
        }
        m_loading = false;
        refresh();
        keys.restore();
    }

    void appendRow(const QJsonObject& record)
    {
        const QStringList texts = storageAllFirmsExportRow(record);
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        for (int c = 0; c < 10; ++c) {
            QString text = texts.value(c);
            // The table shows the bare message, as its red colour already marks the failure. The
            // "GREŠKA: " prefix is for the exports, which carry plain texts.
            if (c == 1 && record.contains(QStringLiteral("error")))
                text = record.value(QStringLiteral("error")).toString();
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(c < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            if (c == 1 && record.contains(QStringLiteral("error"))) {
                item->setForeground(QColor(0xb3, 0x26, 0x1e));
                item->setToolTip(text); // a row is at most 64 high; the whole failure stays readable here
            }
            m_table->setItem(row, c, item);
        }
        // Comes after the cells are set, as the height is measured from their content. The result
        // is then kept between 48 and 64: a one-line row is raised to 48, and a long failure text
        // is cut at 64.
        m_table->resizeRowToContents(row);
        m_table->setRowHeight(row, std::clamp(m_table->rowHeight(row), 48, 64));
    }

    // A short notice at the bottom of the dialog, gone again after a while.
    void setNotice(const QString& text) { zuvShowTransientMessage(this, text); }

    void refresh()
    {
        m_progress->setRunning(m_loading);
        // Print and export wait for the whole run, so a half-read table cannot leave the dialog.
        // Failed firms are records too, so a table with nothing but failures can still be
        // exported.
        m_print->setEnabled(!m_loading && !m_records.isEmpty());
        m_export->setEnabled(!m_loading && !m_records.isEmpty());
        m_reload->setEnabled(!m_loading);
    }

    static QString createdNow() { return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

    void print()
    {
        if (m_loading || m_records.isEmpty())
            return;
        // The system's print dialog over the document itself: its page is the document's own A4
        // landscape, whatever the dialog proposes.
        QPointer<AllFirmsUsageDialog> self(this);
        // The document is built on the UI thread, inside the try, so a failure while building and
        // one while printing end in the same notice. The dialog may be gone by then, hence the
        // test before the notice.
        try {
            zuvPrintPdfDocument(this, buildStorageAllFirmsPdf(m_records, createdNow()), QStringLiteral("Zauzece_prostora_svih_firmi.pdf"), true);
        } catch (const AppError& e) {
            if (self)
                setNotice(QStringLiteral("Štampanje nije uspelo: ") + e.message());
        }
    }

    QCoro::Task<> exportTable()
    {
        if (m_loading || m_records.isEmpty())
            co_return;
        QPointer<AllFirmsUsageDialog> self(this);
        ZuvDialogSurface* choice = showStorageDialog(this, [](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("storageExportChoice"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Izvoz tabele"));
            dialog->setText(QStringLiteral("Izaberite format izvoza."));
            dialog->addCloseAction(QStringLiteral("Excel"), QStringLiteral("excel"), ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->addCloseAction(QStringLiteral("PDF"), QStringLiteral("pdf"));
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            return dialog;
        }, true);
        QCoro::Task<QVariant> choosing = zuvDialogResult(choice);
        // "Odustani" closes with an empty QVariant, which reads as an empty text, and the test
        // below takes that as a cancelled export.
        const QString format = (co_await choosing).toString();
        if (!self || format.isEmpty())
            co_return;
        const bool excel = format == u"excel";
        const QString suggested = excel ? QStringLiteral("Zauzece_prostora_svih_firmi.xlsx") : QStringLiteral("Zauzece_prostora_svih_firmi.pdf");
        const QString path = zuvAskSaveFileName(this, QStringLiteral("Izvoz tabele"), suggested,
                                                excel ? QStringLiteral("Excel radna sveska (*.xlsx)") : QStringLiteral("PDF dokument (*.pdf)"));
        // A second test of `self`, because the dialog may have gone while the file name was being
        // asked for. An empty path means that no file was chosen.
        if (!self || path.trimmed().isEmpty())
            co_return;
        // The worker gets its own copy of the list. The dialog stays usable during the build, and
        // a reload would clear m_records while the worker is reading it.
        const QList<QJsonObject> records = m_records;
        const QString created = createdNow();
        try {
            // The workbook is built off the UI thread; the PDF waits for its fonts there too.
            QFuture<QByteArray> building = QtConcurrent::run([records, created, excel] {
                return excel ? buildStorageAllFirmsXlsx(records, created) : buildStorageAllFirmsPdf(records, created);
            });
            co_await building;
            // The file is written after the wait, back in this coroutine. If the dialog was closed
            // meanwhile, the file is still saved and just the notice is left out. A failure of the
            // build or of the write ends in the handlers below.
            const QString saved = saveStorageExport(path, excel ? QStringLiteral(".xlsx") : QStringLiteral(".pdf"), building.result());
            if (self)
                setNotice((excel ? QStringLiteral("Excel fajl je sačuvan: ") : QStringLiteral("PDF fajl je sačuvan: ")) + saved);
        } catch (const AppError& e) {
            if (self)
                setNotice(QStringLiteral("Izvoz nije uspeo: ") + e.message());
        } catch (const std::exception& e) {
            if (self)
                setNotice(QStringLiteral("Izvoz nije uspeo: ") + QString::fromUtf8(e.what()));
        }
    }

    static constexpr int kWindowInset = 16;

    server::SifarniciApiClient m_api;
    QString m_token;
    QList<StorageUsageFirm> m_firms;
    // In the order of the table's rows, as load() adds to both together. The exports read this
    // list and not the table, so they keep the full texts that the cells may cut.
    QList<QJsonObject> m_records;
    bool m_loading = true;
    ZuvBusyIndicator* m_progress = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_reload = nullptr;
};

} // namespace

ZuvDialogSurface* showStorageAllFirmsDialog(QWidget* context, QString serverUrl, QString token, QList<StorageUsageFirm> firms)
{
    // Measured once, when the view is opened; a later change of the window does not change the
    // size the content asks for. Without a context the empty size leads to the smallest content.
    const QSize window = context ? context->window()->size() : QSize();
    return showStorageDialog(context, [=](ZuvDialogSurface*) { return new AllFirmsUsageDialog(serverUrl, token, firms, window); }, true);
}

} // namespace zuv::admin

#include "storage_usage_dialog.moc"
