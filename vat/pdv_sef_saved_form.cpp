/*
 * Shows a stored VAT return or record, and the analytics behind its Appendix 1, in dialogs that
 * can also produce PDFs. showPdvSavedForm opens a PdvSavedFormView, which builds tabs of
 * PdvSavedTable for kind PPP and one field form for other kinds. A tab that was given a loader
 * fetches the analytics, keeps them and passes them to showPdvPositionAnalytics, whose
 * PdvAnalyticsView can export them. Button clicks start coroutines whose tasks are dropped, so
 * each one catches its own exceptions and checks a QPointer before touching the widget after a
 * wait. The place to save a file comes from one process-wide hook or, when that is empty, from the
 * file dialog.
 */
#include "vat/pdv_sef_saved_form.h"
#include "vat/pdv_tab_style.h"

#include "app/desktop/app_appearance_controller.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "vat/pdv_prescribed_form.h"
#include "vat/pdv_prescribed_view.h"
#include "vat/pdv_sef_form_fields.h"
#include "vat/pdv_sef_headings.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_workflow_text.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zuv {

namespace {

QString money(const ZuvJsonValue& v)
{
    return salesDisplayMoney(pdvValueText(&v));
}

// A field missing from the document arrives here as a null pointer and is passed on unchecked, so
// pdvValueText has to accept null.
QString dateDisplay(const ZuvJsonValue* v)
{
    return zuvD2c(QVariant(pdvValueText(v)));
}

QLabel* boldLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setObjectName(QLatin1String(name));
    return label;
}

// With rates the columns are POS, O20, P20, O10, P10 and AMOUNT; without them just POS and AMOUNT,
// the two keys that the Appendix 2 rows carry.
std::vector<PdvGridColumn> positionColumns(bool rates)
{
    std::vector<PdvGridColumn> c{{QStringLiteral("POS"), QStringLiteral("Pozicija"), 90, false, {}}};
    if (rates)
        for (const auto& [key, title] : {std::pair{"O20", "Osnovica 20%"}, {"P20", "PDV 20%"}, {"O10", "Osnovica 10%"}, {"P10", "PDV 10%"}})
            c.push_back({QLatin1String(key), QString::fromUtf8(title), 150, true, money});
    c.push_back({QStringLiteral("AMOUNT"), QStringLiteral("Iznos"), 150, true, money});
    return c;
}

// Returned by reference so that pdvSetAnalyticsSaveTarget can replace the stored function. An
// empty function means that the user is asked for the path.
std::function<QString(const QString&)>& saveTarget()
{
    static std::function<QString(const QString&)> target;
    return target;
}

Qt::Key keyOf(QKeyEvent* e)
{
    return Qt::Key(e->key());
}

// The analytics' dialog.
class PdvAnalyticsView : public QWidget
{
public:
    // m_rows is computed from m_analytics and m_position, not from the parameters, which have been
    // moved from by then. This works because members are initialised in declaration order, so
    // m_rows must stay declared after both.
    PdvAnalyticsView(ZuvDesktopSession session, PdvPositionAnalytics analytics, std::optional<QString> position, std::function<void()> close,
                     QWidget* parent)
        : QWidget(parent)
        , m_session(std::move(session))
        , m_analytics(std::move(analytics))
        , m_position(std::move(position))
        , m_rows(m_analytics.forPosition(m_position))
    {
        setObjectName(QStringLiteral("pdv-position-analytics"));
        m_title = QStringLiteral("Analitika Priloga 1 · ID ") + m_analytics.id() + (m_position ? QStringLiteral(" · pozicija ") + *m_position : QString());
        for (int i = 0; i < m_analytics.header().size(); ++i) {
            const QString title = m_analytics.header()[i];
            const bool amount = pdvAnalyticsAmountColumn(title);
            // Keys come from the header index (C0, C1, …), so two columns with the same title
            // still have different keys. Widths also go by index: 85 for the first, 170 for the
            // second, 190 for the fourth and 140 for the others. Only amount columns get a
            // formatter.
            m_columns.push_back({QStringLiteral("C") + QString::number(i), title, i == 0 ? 85 : i == 1 ? 170 : i == 3 ? 190 : 140, amount,
                                 amount ? std::function<QString(const ZuvJsonValue&)>([](const ZuvJsonValue& v) {
                                     // An empty amount stays an empty cell and never reaches
                                     // salesDisplayMoney.
                                     const QString t = pdvValueText(&v);
                                     return t.isEmpty() ? t : salesDisplayMoney(t);
                                 })
                                        : nullptr});
        }
        auto* column = new QVBoxLayout(this);
        column->addWidget(boldLabel(m_title, this, "pdv-analytics-title"));
        // The table is still built when there are no rows; the label above it explains why it is
        // empty.
        if (m_rows.isEmpty())
            column->addWidget(new QLabel(QStringLiteral("U preuzetoj analitici nema redova za ovu poziciju."), this));
        m_grid = pdvReadOnlyTable(this, QStringLiteral("pdv-analytics-rows"), m_columns, m_rows);
        // The grid takes the focus, so Escape goes to it first and has to be caught there by
        // eventFilter.
        m_grid->installEventFilter(this);
        column->addWidget(m_grid, 1);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("pdv-analytics-status"));
        m_status->setWordWrap(true);
        column->addWidget(m_status);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* csv = new QPushButton(QStringLiteral("Izvezi u CSV"), this);
        csv->setObjectName(QStringLiteral("pdv-analytics-csv"));
        buttons->addWidget(csv);
        connect(csv, &QPushButton::clicked, this, [this] { exportCsv(); });
        // The source file is offered only when the whole analytics are shown, because source()
        // takes no position and cannot be narrowed to one.
        if (!m_position) {
            auto* source = new QPushButton(QStringLiteral("Sačuvaj izvorni fajl"), this);
            source->setObjectName(QStringLiteral("pdv-analytics-source"));
            buttons->addWidget(source);
            connect(source, &QPushButton::clicked, this, [this] { saveSource(); });
        }
        auto* pdf = new QPushButton(QStringLiteral("PDF"), this);
        auto* closeButton = new QPushButton(QStringLiteral("Zatvori"), this);
        buttons->addWidget(pdf);
        buttons->addWidget(closeButton);
        // Has to run after the last button is created. The buttons are found through their parent,
        // so it does not matter that their layout is added later.
        for (QPushButton* b : findChildren<QPushButton*>())
            b->setAutoDefault(true);
        column->addLayout(buttons);
        connect(pdf, &QPushButton::clicked, this, [this] { showPdf(); });
        // Set before the constructor returns, hence before the event loop can deliver a key press
        // to eventFilter or a click to the button. Calling an empty std::function would throw.
        m_close = std::move(close);
        connect(closeButton, &QPushButton::clicked, this, [this] { m_close(); });
        setFocusProxy(m_grid);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true keeps Escape from the grid as well. No member is used after m_close(),
        // since closing may end the life of this view.
        if (watched == m_grid && event->type() == QEvent::KeyPress && keyOf(static_cast<QKeyEvent*>(event)) == Qt::Key_Escape) {
            m_close();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Gives the path to write to, where an empty result means that the user cancelled. When a save
    // target is set, no dialog appears and the filter is ignored.
    QString target(const QString& suggested, const QString& filter)
    {
        return saveTarget() ? saveTarget()(suggested) : zuvAskSaveFileName(this, QStringLiteral("Sačuvaj"), suggested, filter);
    }
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a failed
    // or short write leaves an existing file as it was. All three failures end in the same
    // AppError, which the callers turn into status text.
    void write(const QString& path, const QByteArray& bytes)
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw AppError(QStringLiteral("Datoteka ") + path + QStringLiteral(" nije upisana: ") + file.errorString());
    }
    // Exports the rows on display, so a view opened for one position writes that position alone.
    // For ID 12 the suggested name is PPP_12_ plus the position, or PPP_12_analitika.csv without
    // one.
    void exportCsv()
    {
        m_status->clear();
        const QString path = target(QStringLiteral("PPP_") + m_analytics.id() + u'_' + m_position.value_or(QStringLiteral("analitika")) + QStringLiteral(".csv"),
                                    QStringLiteral("CSV (*.csv)"));
        if (path.isEmpty())
            return;
        try {
            write(path, pdvAnalyticsCsvExport(m_analytics.header(), m_rows));
            m_status->setText(QStringLiteral("Sačuvano: ") + path);
        } catch (...) {
            // Qt does not support exceptions leaving a slot, so every failure ends here as text in
            // the status label.
            m_status->setText(QStringLiteral("CSV nije sačuvan: ") + pdvFailureText(std::current_exception()));
        }
    }
    // Writes the bytes of source() unchanged. With the extension "xml" and ID 12, the suggested
    // name is PPP_12_izvor.xml and the filter reads "XML (*.xml)".
    void saveSource()
    {
        m_status->clear();
        const QString ext = m_analytics.sourceExtension();
        const QString path = target(QStringLiteral("PPP_") + m_analytics.id() + QStringLiteral("_izvor.") + ext, ext.toUpper() + QStringLiteral(" (*.") + ext + u')');
        if (path.isEmpty())
            return;
        try {
            write(path, m_analytics.source());
            m_status->setText(QStringLiteral("Sačuvano: ") + path);
        } catch (...) {
            m_status->setText(QStringLiteral("Izvorni fajl nije sačuvan: ") + pdvFailureText(std::current_exception()));
        }
    }
    QCoro::Task<void> showPdf()
    {
        // Lives in the coroutine frame and turns null if the view is destroyed while the PDF is
        // open. The catch block below needs it, because m_status is reached through this.
        QPointer<PdvAnalyticsView> self(this);
        m_status->clear();
        try {
            QCoro::Task<void> shown = pdvShowSefPdf(this, m_session, pdvGridPdf(m_title, m_columns, m_rows),
                                                    QStringLiteral("PPP_") + m_analytics.id() + QStringLiteral("_analitika.pdf"), m_title);
            co_await std::move(shown);
        } catch (...) {
            if (self)
                m_status->setText(QStringLiteral("PDF nije napravljen: ") + pdvFailureText(std::current_exception()));
        }
    }

    ZuvDesktopSession m_session;
    PdvPositionAnalytics m_analytics;
    // Empty means the whole analytics; it decides the title, the rows, the CSV name and whether
    // the source button exists.
    std::optional<QString> m_position;
    QList<ZuvJsonMap> m_rows;
    QString m_title;
    std::vector<PdvGridColumn> m_columns;
    ZuvTable* m_grid = nullptr;
    QLabel* m_status = nullptr;
    std::function<void()> m_close;
};

// One tab of a return: its positions, their PDF and, for Appendix 1, the analytics.
class PdvSavedTable : public QWidget
{
public:
    // An empty loader makes a tab without analytics: no download button is created and the view
    // gets an empty callback. The object names of the rows, the PDF button and the close button
    // are built from name, for example pdv-saved-p1-rows.
    PdvSavedTable(ZuvDesktopSession session, QString title, QList<ZuvJsonMap> rows, bool rates, QString name,
                  std::function<QCoro::Task<PdvPositionAnalytics>(bool)> loader, bool allowRefresh, QString formKind,
                  QHash<QString, QString> identity, std::function<void()> close, QWidget* parent)
        : QWidget(parent)
        , m_formKind(std::move(formKind))
        , m_identity(std::move(identity))
        , m_session(std::move(session))
        , m_title(std::move(title))
        , m_rows(std::move(rows))
        , m_columns(positionColumns(rates))
        , m_loader(std::move(loader))
        , m_allowRefresh(allowRefresh)
    {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        // The dialog's lines above the tabs name the return; the tab's own title names its PDF.
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        m_progress->setIndicatorSize(4);
        column->addWidget(m_progress);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("pdv-saved-status"));
        m_status->setWordWrap(true);
        // Hidden so that an empty label takes no room; setBusy shows it as soon as there is text.
        m_status->hide();
        column->addWidget(m_status);
        if (m_loader) {
            auto* download = new QHBoxLayout;
            m_download = new QPushButton(QStringLiteral("Preuzmi kompletnu analitiku"), this);
            m_download->setObjectName(QStringLiteral("pdv-saved-download-analytics"));
            m_download->setAutoDefault(true);
            m_download->setEnabled(m_allowRefresh);
            // No position and refresh set to true: the loader is called even if analytics are
            // already held, and the dialog then shows all of them.
            connect(m_download, &QPushButton::clicked, this, [this] { analytics(std::nullopt, true); });
            download->addWidget(m_download);
            download->addStretch(1);
            column->addLayout(download);
        }
        if (m_rows.isEmpty())
            column->addWidget(new QLabel(QStringLiteral("Izabrana prijava ne sadrži podatke ovog priloga."), this));
        // The form in its official layout; Enter or a double click opens a position's analytics.
        QPointer<PdvSavedTable> held(this);
        // The callback holds a QPointer instead of this, so a call that comes after the tab is
        // gone does nothing.
        m_view = new PdvPrescribedView(PdvPrescribedForm(m_formKind, m_rows, m_identity),
                                       m_loader ? std::function<void(int)>([held](int index) {
                                           if (held)
                                               held->openPosition(index);
                                       })
                                                : std::function<void(int)>(),
                                       this);
        m_view->setObjectName(name + QStringLiteral("-rows"));
        column->addWidget(m_view, 1);
        auto* buttons = new QHBoxLayout;
        auto* pdf = new QPushButton(QStringLiteral("PDF"), this);
        pdf->setObjectName(name + QStringLiteral("-pdf"));
        pdf->setAutoDefault(true);
        buttons->addWidget(pdf);
        buttons->addStretch(1);
        auto* closeButton = new QPushButton(QStringLiteral("Zatvori"), this);
        closeButton->setObjectName(name + QStringLiteral("-close"));
        closeButton->setAutoDefault(true);
        buttons->addWidget(closeButton);
        column->addLayout(buttons);
        connect(pdf, &QPushButton::clicked, this, [this] { showPdf(); });
        connect(closeButton, &QPushButton::clicked, this, std::move(close));
        setFocusProxy(m_view);
    }

private:
    // The index counts the positions of the form in the view, not the entries of m_rows, so it is
    // looked up there and checked against both ends. An index out of range is ignored. Since
    // refresh is false, analytics already loaded are used again.
    void openPosition(int index)
    {
        const QList<PdvFormRow> positions = m_view->form().positions();
        if (index >= 0 && index < int(positions.size()))
            analytics(positions[size_t(index)].position, false);
    }
    // Sets the flag that blocks a second analytics() call together with what the user sees of it.
    // An empty status hides the label. m_download is null in tabs without a loader, and the button
    // stays disabled when refreshing is not allowed, busy or not.
    void setBusy(bool busy, const QString& status)
    {
        m_busy = busy;
        m_progress->setRunning(busy);
        m_status->setText(status);
        m_status->setVisible(!status.isEmpty());
        if (m_download)
            m_download->setEnabled(!busy && m_allowRefresh);
    }
    // The analytics once downloaded serve every later position; "Preuzmi kompletnu analitiku"
    // asks SEF again.
    QCoro::Task<void> analytics(std::optional<QString> position, bool refresh)
    {
        QPointer<PdvSavedTable> self(this);
        // Leaves before anything is changed, so a second click or Enter during a download has no
        // effect on the one that is running.
        if (m_busy || !m_loader)
            co_return;
        // Remembered before the wait so that the user returns to the same row once the dialog has
        // closed.
        const int selected = m_view->selected();
        setBusy(true, QStringLiteral("Preuzimanje analitike Priloga 1…"));
        try {
            // The loader runs when a refresh is asked for or nothing is held yet. Opening one
            // position and then another therefore downloads once.
            if (refresh || !m_analytics) {
                QCoro::Task<PdvPositionAnalytics> loading = m_loader(refresh);
                PdvPositionAnalytics loaded = co_await std::move(loading);
                // The tab may have been closed during the download, and storing the result would
                // then write into a destroyed object.
                if (!self)
                    co_return;
                // Assigned only after the download has succeeded. If a refresh throws, the
                // analytics from before stay usable for the next position.
                m_analytics = std::move(loaded);
            }
            // Busy ends here and not after the dialog, so the progress bar covers the download
            // alone.
            setBusy(false, QString());
            // The analytics are passed by value, so an open dialog does not depend on m_analytics
            // or on this tab staying alive.
            QCoro::Task<void> shown = showPdvPositionAnalytics(this, m_session, *m_analytics, position);
            co_await std::move(shown);
        } catch (...) {
            if (self)
                setBusy(false, pdvFailureText(std::current_exception()));
        }
        if (!self)
            co_return;
        // setBusy(false, QString()) would not do here: it would wipe the error text that the catch
        // block has just put in the label. The state is therefore reset piece by piece and the
        // status left alone.
        m_busy = false;
        m_progress->stop();
        if (m_download)
            m_download->setEnabled(m_allowRefresh);
        m_view->select(selected);
        m_view->setFocus();
    }
    // Builds the form again from the same kind, rows and identity that the view was given, so
    // paper and screen come from the same data.
    QCoro::Task<void> showPdf()
    {
        QPointer<PdvSavedTable> self(this);
        try {
            // The official form, in its layout.
            const QByteArray pdf = pdvPrescribedPdf(PdvPrescribedForm(m_formKind, m_rows, m_identity));
            QCoro::Task<void> shown = pdvShowSefPdf(this, m_session, pdf, QStringLiteral("PDV_sacuvana_prijava.pdf"), m_title);
            co_await std::move(shown);
        } catch (...) {
            // setBusy is used for its effect on the label, which is hidden while it has no text;
            // setting the text alone would leave the message unseen.
            if (self)
                setBusy(false, QStringLiteral("PDF nije napravljen: ") + pdvFailureText(std::current_exception()));
        }
    }

    QString m_formKind;
    QHash<QString, QString> m_identity;
    ZuvDesktopSession m_session;
    QString m_title;
    QList<ZuvJsonMap> m_rows;
    std::vector<PdvGridColumn> m_columns;
    // The argument is the refresh flag of analytics(). An empty function marks a tab without
    // analytics.
    std::function<QCoro::Task<PdvPositionAnalytics>(bool)> m_loader;
    // Controls the download button only. When it is false, opening a position can still call the
    // loader, with refresh set to false.
    bool m_allowRefresh = true;
    bool m_busy = false;
    PdvPrescribedView* m_view = nullptr;
    QLabel* m_status = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_download = nullptr;
    // Empty until the first download succeeds, then kept for as long as the tab lives.
    std::optional<PdvPositionAnalytics> m_analytics;
};

// Has two layouts, chosen by kind. For PPP, the tabs bring their own status, PDF and close
// buttons, and m_status stays null. For other kinds this class owns them, and its showPdf is
// connected only there, which is why it may use m_status unchecked.
class PdvSavedFormView : public QWidget
{
public:
    // The document is written out as compact JSON and parsed back, so the lookups below see values
    // in the form the parser gives them. kind and options have been moved into members when the
    // body runs, so it must read m_kind and m_options; id, source and service can still be used.
    PdvSavedFormView(ZuvDesktopSession session, ZuvJsonMap document, QString id, QString kind, QString source, QString service,
                     PdvSavedFormOptions options, std::function<void()> close, QWidget* parent)
        : QWidget(parent)
        , m_session(std::move(session))
        , m_document(zuvParseJson(zuvCompactJson(document)).map())
        , m_id(id)
        , m_kind(std::move(kind))
        , m_options(std::move(options))
    {
        setObjectName(QStringLiteral("pdv-saved-form"));
        m_title = m_options.titleOverride.value_or(pdvSavedFormTitle(m_kind, source, id));
        auto* column = new QVBoxLayout(this);
        column->addWidget(boldLabel(m_title, this, "pdv-saved-title"));
        // The status may be stored under either of two names; the second is tried only if the
        // first is missing, not if it is null.
        const ZuvJsonValue* status = pdvField(m_document, QStringLiteral("Status"));
        if (!status)
            status = pdvField(m_document, QStringLiteral("VatRecordingStatus"));
        QString line = QStringLiteral("SEF ") + service + QStringLiteral(" · PIB ") + pdvValueText(pdvField(m_document, QStringLiteral("TaxId")));
        // A missing or null status adds nothing to the line, not even statusText, which replaces
        // the wording of a status that exists.
        if (status && !status->isNull())
            line += QStringLiteral(" · Status: ") + m_options.statusText.value_or(pdvValueText(status));
        column->addWidget(new QLabel(line, this));
        // Each end of the period falls back on its own: Year stands in for a missing start and
        // VatPeriod for a missing end.
        const ZuvJsonValue* start = pdvField(m_document, QStringLiteral("VatPeriodStart"));
        const ZuvJsonValue* end = pdvField(m_document, QStringLiteral("VatPeriodEnd"));
        column->addWidget(new QLabel(QStringLiteral("Period: ") + dateDisplay(start ? start : pdvField(m_document, QStringLiteral("Year"))) + QString::fromUtf8(" — ")
                                         + dateDisplay(end ? end : pdvField(m_document, QStringLiteral("VatPeriod"))),
                                     this));
        column->addWidget(new QLabel(QStringLiteral("Podaci na dan: ") + dateDisplay(pdvField(m_document, QStringLiteral("DataDate")))
                                         + QStringLiteral(" · Sačinjena: ") + dateDisplay(pdvField(m_document, QStringLiteral("CreationDate"))),
                                     this));
        if (m_kind == u"PPP") {
            auto* tabs = new QTabWidget(this);
            tabs->setObjectName(QStringLiteral("pdv-saved-tabs"));
            pdvColourSelectedTab(tabs);
            const QHash<QString, QString> identity = pdvReturnIdentity(m_document, id);
            // A system calculation is itself the Appendix 1 data and gets that one tab. Other
            // sources keep it nested under Appendix1 and get two more tabs.
            const bool system = source == u"system-calculation";
            const std::optional<ZuvJsonValue> appendix1 = system ? std::optional<ZuvJsonValue>(m_document) : pdvSavedValue(m_document, {QStringLiteral("Appendix1")});
            // A missing appendix, or one that is not an object, becomes an empty map, so the tab
            // is still created.
            const ZuvJsonMap a1 = appendix1 && appendix1->isMap() ? appendix1->map() : ZuvJsonMap();
            // close is copied into each tab, as up to three of them need it; moving it here would
            // leave the later tabs with an empty function.
            tabs->addTab(new PdvSavedTable(m_session, m_title + QStringLiteral(" · Prilog 1"), pdvSavedPositionRows(a1), true, QStringLiteral("pdv-saved-p1"),
                                           m_options.analyticsLoader, m_options.allowAnalyticsRefresh, QStringLiteral("P1"), identity, close, tabs),
                         QStringLiteral("Prilog 1"));
            if (!system) {
                const std::optional<ZuvJsonValue> appendix2 = pdvSavedValue(m_document, {QStringLiteral("Appendix2")});
                QList<ZuvJsonMap> p2;
                int n = 0;
                for (const char* key : {"EquipmentAmount", "BuildingsAmount", "InvestmentInBuildingsAmount", "TotalAmount"}) {
                    // Counted before the skip, so a number belongs to its field and not to the
                    // order of the rows. If BuildingsAmount is missing, the remaining rows are
                    // still 1, 3 and 4.
                    ++n;
                    if (!appendix2 || !appendix2->isMap() || !pdvField(appendix2->map(), QLatin1String(key)))
                        continue;
                    ZuvJsonMap row;
                    row.set(QStringLiteral("POS"), QString::number(n));
                    // The row is kept when the field exists but no value can be read from it; the
                    // amount is then a default value.
                    row.set(QStringLiteral("AMOUNT"), pdvSavedValue(appendix2->map(), {QLatin1String(key)}).value_or(ZuvJsonValue()));
                    p2.append(row);
                }
                tabs->addTab(new PdvSavedTable(m_session, m_title + QStringLiteral(" · Prilog 2"), p2, false, QStringLiteral("pdv-saved-p2"), {}, false,
                                               QStringLiteral("P2"), identity, close, tabs),
                             QStringLiteral("Prilog 2"));
                // These positions are read from the top level of the document, unlike those of the
                // two appendices.
                tabs->addTab(new PdvSavedTable(m_session, m_title + QStringLiteral(" · PPP PDV"), pdvSavedPositionRows(m_document), true,
                                               QStringLiteral("pdv-saved-ppp"), {}, false, QStringLiteral("PPP"), identity, close, tabs),
                             QStringLiteral("PPP PDV"));
            }
            column->addWidget(tabs, 1);
            setFocusProxy(tabs);
            // Everything below belongs to the other kinds; going on would add a second set of
            // controls under the tabs.
            return;
        }
        QStringList texts;
        for (const ZuvJsonMap& f : m_options.fields) {
            const std::optional<ZuvJsonValue> v = pdvSavedValue(m_document, PdvFormFields::pathOf(f));
            // A field without a value still adds an empty string, because texts must match
            // m_options.fields index by index.
            texts.append(v ? pdvValueText(&*v) : QString());
        }
        auto* fields = new PdvFormFields(m_kind, m_options.fields, texts, true, this, m_options.groupStates);
        column->addWidget(fields, 1);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("pdv-saved-status"));
        column->addWidget(m_status);
        auto* pdfRow = new QHBoxLayout;
        pdfRow->addStretch(1);
        auto* pdf = new QPushButton(QStringLiteral("PDF"), this);
        pdf->setObjectName(QStringLiteral("pdv-saved-pdf"));
        pdfRow->addWidget(pdf);
        column->addLayout(pdfRow);
        auto* closeRow = new QHBoxLayout;
        closeRow->addStretch(1);
        auto* closeButton = new QPushButton(QStringLiteral("Zatvori"), this);
        closeRow->addWidget(closeButton);
        column->addLayout(closeRow);
        for (QPushButton* b : {pdf, closeButton})
            b->setAutoDefault(true);
        connect(pdf, &QPushButton::clicked, this, [this] { showPdf(); });
        connect(closeButton, &QPushButton::clicked, this, close);
        setFocusProxy(closeButton);
    }

private:
    // Prints one row for each field of the options, including those without a value. The
    // description joins the heading of the field's path and its label with " / ".
    QCoro::Task<void> showPdf()
    {
        QPointer<PdvSavedFormView> self(this);
        m_status->clear();
        try {
            QList<ZuvJsonMap> rows;
            for (const ZuvJsonMap& f : m_options.fields) {
                const QStringList path = PdvFormFields::pathOf(f);
                ZuvJsonMap row;
                row.set(QStringLiteral("DESCRIPTION"), pdvFieldHeading(m_kind, path) + QStringLiteral(" / ") + pdvJsonTextOf(f, "label"));
                row.set(QStringLiteral("VALUE"), pdvSavedValue(m_document, path).value_or(ZuvJsonValue()));
                rows.append(row);
            }
            const std::vector<PdvGridColumn> columns{{QStringLiteral("DESCRIPTION"), QStringLiteral("Polje"), 650, false, {}},
                                                     {QStringLiteral("VALUE"), QStringLiteral("Vrednost"), 200, false, [](const ZuvJsonValue& v) {
                                                          // Compiled once and shared by later calls. Integers
                                                          // and texts that are plain numbers are shown as
                                                          // money: "-12.50" matches, and so does "105", while
                                                          // "12,5" and "2024-01-31" are printed as they are.
                                                          static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
                                                          const QString t = pdvValueText(&v);
                                                          return v.isInteger() || (v.isText() && number.match(t).hasMatch()) ? salesDisplayMoney(t) : t;
                                                      }}};
            QCoro::Task<void> shown = pdvShowSefPdf(this, m_session, pdvGridPdf(m_title, columns, rows),
                                                    QStringLiteral("PDV_") + m_kind + u'-' + m_id + QStringLiteral(".pdf"), m_title);
            co_await std::move(shown);
        } catch (...) {
            if (self)
                m_status->setText(QStringLiteral("PDF nije napravljen: ") + pdvFailureText(std::current_exception()));
        }
    }
    static QString pdvJsonTextOf(const ZuvJsonMap& m, const char* key) { return pdvValueText(m.find(QLatin1String(key))); }

    ZuvDesktopSession m_session;
    ZuvJsonMap m_document;
    QString m_id;
    QString m_kind;
    PdvSavedFormOptions m_options;
    QString m_title;
    QLabel* m_status = nullptr;
};

} // namespace

// Applies to every analytics view in the process, including those already open, since the hook is
// read at each save. The function receives the suggested name and returns the path; an empty
// string counts as cancelling. Passing an empty function brings the file dialog back.
void pdvSetAnalyticsSaveTarget(std::function<QString(const QString& suggested)> target)
{
    saveTarget() = std::move(target);
}

// The source matters only for PPP: with "system-calculation" and ID 12 the title is "Sistemski
// obračun · prijava ID 12". A kind that matches none of the three tests gets the last title.
QString pdvSavedFormTitle(const QString& kind, const QString& source, const QString& id)
{
    if (kind == u"PPP")
        return (source == u"system-calculation" ? QStringLiteral("Sistemski obračun · prijava ID ") : QStringLiteral("Sačinjena prijava ID ")) + id;
    if (kind == u"PE")
        return QStringLiteral("Pojedinačna evidencija · ID ") + id;
    if (kind == u"EPP")
        return QStringLiteral("Evidencija ulaznog PDV-a · ID ") + id;
    return QStringLiteral("Zbirna evidencija · ID ") + id;
}

// Parameters are taken by value because a coroutine keeps them in its frame across the wait, where
// references could dangle. The factory copies what it needs and gives the view the dialog's
// parent, so Qt deletes the view with it. The dialog name holds kind and source but not the ID, as
// in pdv-saved-PPP-system-calculation.
QCoro::Task<void> showPdvSavedForm(QWidget* context, ZuvDesktopSession session, ZuvJsonMap document, QString id, QString kind, QString source,
                                   QString service, PdvSavedFormOptions options)
{
    QCoro::Task<void> shown = pdvShowSefDialog(context, session, QStringLiteral("pdv-saved-") + kind + u'-' + source, QSizeF(1250, 780), true,
                                               [=](QWidget* parent, std::function<void()> close) {
                                                   return new PdvSavedFormView(session, document, id, kind, source, service, options, std::move(close), parent);
                                               });
    co_await std::move(shown);
}

// Without a position the view shows all the analytics; with one, only the rows of that position.
// The task ends when the dialog's own task does, and PdvSavedTable relies on that to restore its
// selection and focus afterwards.
QCoro::Task<void> showPdvPositionAnalytics(QWidget* context, ZuvDesktopSession session, PdvPositionAnalytics analytics,
                                           std::optional<QString> position)
{
    QCoro::Task<void> shown = pdvShowSefDialog(context, session, QStringLiteral("pdv-position-analytics"), QSizeF(1350, 760), true,
                                               [=](QWidget* parent, std::function<void()> close) {
                                                   return new PdvAnalyticsView(session, analytics, position, std::move(close), parent);
                                               });
    co_await std::move(shown);
}

} // namespace zuv
