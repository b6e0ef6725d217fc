/*
 * Shows help topics beside the PDF of the chosen one, and prints that PDF. The first show starts
 * load(), which fetches the topic list and hands the wanted topic to select(); a choice from the
 * list, the drop-down or the search field goes there too. select() resets the shared state,
 * redraws and starts read(), whose result refreshPane() turns into a busy, error, missing or
 * viewer page. Both fetches are coroutines that can outlive the widget, so they check a shared
 * alive flag before touching it, and read() also checks a request number.
 */
#include "ui/help/zuv_help_reader.h"

#include "ui/help/zuv_help.h"

#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_pdf_pages.h"
#include "ui/desktop/zuv_printer.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kColumnWidth = 240;
// At 650 the topic column is shown, at 649 the drop-down takes its place.
constexpr int kTwoColumnsFrom = 650;
// Holds a row's index in m_topics, since a filtered list's row numbers differ from it.
constexpr int kTopicRole = Qt::UserRole + 1;

// Every page of the document, fitted to the printer's page.
QString printPdf(QPagedPaintDevice* target, const QByteArray& pdf)
{
    const std::unique_ptr<ZuvPdfPages> document = ZuvPdfPages::open(pdf);
    if (!document)
        return ZuvPdfPages::missingMessage();
    // A document that opened but is not ready, or has no pages, gets its own message, so no print
    // job is begun for it.
    if (document->status() != ZuvPdfPages::Status::Ready || document->pageCount() == 0)
        return QStringLiteral("PDF dokument nije čitljiv.");
    QPainter painter;
    if (!painter.begin(target))
        return QStringLiteral("štampač nije dostupan.");
    // The painter has already begun on the first page, so newPage() comes only before the second
    // and later ones; calling it for the first would put out a blank sheet.
    for (int i = 0; i < document->pageCount(); ++i) {
        if (i > 0)
            target->newPage();
        QRectF page;
        int resolution = 0;
        if (!zuvPrinterPage(target, &page, &resolution))
            return QStringLiteral("štampač nije dostupan.");
        // Rendering stops at 300 dpi to bound the image's size; a finer printer gets the image
        // scaled up. Page sizes are in points, 72 to the inch, so 595 × 842 points at 300 dpi
        // become 2479 × 3508 pixels.
        const double dpi = std::min(resolution, 300);
        const QImage image = document->render(i, (document->pagePointSize(i) * dpi / 72.0).toSize(), false);
        // The image is scaled to the largest size that keeps its proportions within the page, so a
        // page of another shape leaves room at the right or the bottom.
        const QSizeF fitted = QSizeF(image.size()).scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), fitted), image);
    }
    painter.end();
    return {};
}

QString platformPrint(QWidget* page, const QByteArray& pdf, const QString& jobName)
{
    const std::unique_ptr<QPagedPaintDevice> target = zuvNewPrinter(jobName);
    if (!target)
        return zuvPrintMissingMessage();
    const std::unique_ptr<QDialog> dialog(zuvNewPrintDialog(target.get(), page));
    // A cancelled dialog returns the empty string, as a successful print does, so the caller shows
    // no failure.
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return printPdf(target.get(), pdf);
}

} // namespace

// The workstation's own print function takes precedence when it is set; otherwise the system's
// print dialog is used. The result is a failure text, empty when there is nothing to report.
QString ZuvHelpReader::printDocument(QWidget* page, const QByteArray& pdf, const QString& jobName)
{
    const ZuvHelpWorkstation workstation = ZuvHelp::workstation(page);
    return workstation.print ? workstation.print(page, pdf, jobName) : platformPrint(page, pdf, jobName);
}

// Builds the wide and the narrow layout together; fitLayout() only switches their visibility. No
// topic is fetched here, that waits for the first showEvent().
ZuvHelpReader::ZuvHelpReader(ZuvHelpTopic topic, std::shared_ptr<ZuvHelpRepository> repository, bool separateWindow,
                             QWidget* parent)
    : QWidget(parent)
    , m_selected(std::move(topic))
    , m_repo(std::move(repository))
    , m_separateWindow(separateWindow)
    , m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("zuvHelpReader"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_separateWindow) {
        // Ctrl+P prints from wherever the keyboard is in the window, the document's view included.
        qApp->installEventFilter(this);
        m_heading = new QLabel(heading(), this);
        m_heading->setObjectName(QStringLiteral("zuvHelpHeading"));
        QFont font = m_heading->font();
        font.setPointSizeF(font.pointSizeF() * 1.5);
        font.setWeight(QFont::DemiBold);
        m_heading->setFont(font);
        m_heading->setContentsMargins(12, 8, 12, 4);
        outer->addWidget(m_heading);
    }
    m_dropDown = new QComboBox(this);
    m_dropDown->setObjectName(QStringLiteral("zuvHelpTopicChoice"));
    m_dropDown->setPlaceholderText(QStringLiteral("Sadržaj"));
    outer->addWidget(m_dropDown);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    m_column = new QWidget(this);
    m_column->setFixedWidth(kColumnWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(8, 8, 8, 8);
    auto* contents = new QLabel(QStringLiteral("Sadržaj"), m_column);
    QFont bold = contents->font();
    bold.setBold(true);
    contents->setFont(bold);
    column->addWidget(contents);
    m_search = new QLineEdit(m_column);
    m_search->setObjectName(QStringLiteral("zuvHelpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Pretraga tema"));
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    // This filter is needed when the reader sits in another dialog, where the application-wide one
    // above is not installed.
    m_search->installEventFilter(this);
    column->addWidget(m_search);
    m_list = new QListWidget(m_column);
    m_list->setObjectName(QStringLiteral("zuvHelpTopics"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The column is narrow: a long title wraps onto further lines rather than running off its edge.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected { color: white; background: #1565C0; }"));
    column->addWidget(m_list, 1);
    body->addWidget(m_column);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    m_divider = divider;
    body->addWidget(divider);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    body->addLayout(right, 1);
    // The order in which pages are added is their index in refreshPane(): 0 busy, 1 error, 2
    // missing, 3 viewer. A page inserted between them shifts those numbers.
    m_pane = new QStackedWidget(this);
    m_pane->setObjectName(QStringLiteral("zuvHelpDocumentPane"));
    auto* progressPage = new ZuvBusyPage(m_pane);
    m_loadingIndicator = progressPage->indicator();
    m_loadingIndicator->setObjectName(QStringLiteral("zuvHelpReaderLoading"));
    m_loadingIndicator->setIndicatorSize(36);
    m_pane->addWidget(progressPage);
    auto* errorScroll = new QScrollArea(m_pane);
    errorScroll->setWidgetResizable(true);
    errorScroll->setFrameShape(QFrame::NoFrame);
    m_errorLabel = new QLabel(errorScroll);
    m_errorLabel->setObjectName(QStringLiteral("zuvHelpError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #B00020; padding: 16px;"));
    errorScroll->setWidget(m_errorLabel);
    m_pane->addWidget(errorScroll);
    auto* missing = new QLabel(QStringLiteral("Lokalni PDF nije dostupan. Ponovite Update pri prijavi."), m_pane);
    missing->setObjectName(QStringLiteral("zuvHelpMissing"));
    missing->setAlignment(Qt::AlignCenter);
    m_pane->addWidget(missing);
    // A lasting container for the viewer, which is replaced with every document, so the stack's
    // index 3 stays valid.
    m_viewerPage = new QWidget(m_pane);
    auto* viewerLayout = new QVBoxLayout(m_viewerPage);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    m_pane->addWidget(m_viewerPage);
    right->addWidget(m_pane, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    m_print = new QPushButton(zuvIcon(ZuvIcon::Print), QStringLiteral("Print"), bar);
    m_print->setObjectName(QStringLiteral("zuvHelpPrint"));
    // Inside a dialog an auto-default button would be pressed by Enter in the search field when no
    // topic is found, as eventFilter() lets that key through.
    m_print->setAutoDefault(false);
    barRow->addWidget(m_print);
    m_message = new QLabel(bar);
    m_message->setObjectName(QStringLiteral("zuvHelpMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #B00020;"));
    barRow->addWidget(m_message, 1);
    m_close = new QPushButton(QStringLiteral("Zatvori"), bar);
    m_close->setObjectName(QStringLiteral("zuvHelpClose"));
    m_close->setAutoDefault(false);
    barRow->addWidget(m_close);
    right->addWidget(bar);

    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshList(); });
    // value() copies the topic out before select() rebuilds the list and deletes the clicked item.
    // A double click can both click and activate, so select() may run repeatedly; the last request
    // counts.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        select(m_topics.value(item->data(kTopicRole).toInt()));
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        select(m_topics.value(item->data(kTopicRole).toInt()));
    });
    // activated comes only from the user's choice, not from the setCurrentIndex() in
    // refreshList(). The entry is looked up by id, as the drop-down stores no index.
    connect(m_dropDown, &QComboBox::activated, this, [this](int index) {
        const QString id = m_dropDown->itemData(index).toString();
        for (const ZuvHelpTopic& topic : m_topics) {
            if (topic.id() == id) {
                select(topic);
                return;
            }
        }
    });
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    // Brings the pane and the print button in line with the fields' initial values before anything
    // is shown.
    refreshPane();
    fitLayout();
}

// Suspended coroutines hold their own reference to the flag, so they can still read it once the
// reader is gone and then stop.
ZuvHelpReader::~ZuvHelpReader()
{
    *m_alive = false;
}

QString ZuvHelpReader::heading() const
{
    // A topic asked for without a title (a screen that names only its id) reads "Pomoć" until the
    // help's list names it, never "Pomoć — " with nothing after it.
    const QString title = m_selected.title().trimmed();
    return title.isEmpty() ? QStringLiteral("Pomoć") : QStringLiteral("Pomoć — ") + title;
}

QString ZuvHelpReader::message() const
{
    return m_message->text();
}

void ZuvHelpReader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the widget is shown anew; the list is loaded and the focus
    // placed only the first time.
    if (m_started)
        return;
    m_started = true;
    // After the dialog framework has placed the focus on its first field.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(); });
    // Dropping the task at the end of the scope does not cancel it: a QCoro coroutine runs on by
    // itself.
    auto loading = load();
}

void ZuvHelpReader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitLayout();
}

void ZuvHelpReader::fitLayout()
{
    const bool wide = width() >= kTwoColumnsFrom;
    m_column->setVisible(wide);
    m_divider->setVisible(wide);
    m_dropDown->setVisible(!wide);
}

bool ZuvHelpReader::eventFilter(QObject* watched, QEvent* event)
{
    // The application-wide filter sees one key press at several objects on its way, the native
    // window and parent widgets among them. Requiring the focused widget lets a single delivery
    // count, so one Ctrl+P prints once.
    if (m_separateWindow && event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()
        && zuvKeyIsForWindowOf(watched, this)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_P && key->modifiers() == Qt::ControlModifier) {
            // Repeats from a held key are swallowed without printing, so holding Ctrl+P opens no
            // series of jobs.
            if (!key->isAutoRepeat())
                print();
            return true;
        }
    }
    // From the search field, Down goes into the list and Enter opens the first topic found.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With no topic in the list the keys are left to the field and its parents.
        if ((key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->count() > 0) {
            if (key == Qt::Key_Down) {
                m_list->setFocus();
                if (!m_list->currentItem())
                    m_list->setCurrentRow(0);
            } else {
                // Row 0 is the first match, not the first topic: if only topics 3 and 7 match, its
                // stored index is 3.
                select(m_topics.value(m_list->item(0)->data(kTopicRole).toInt()));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZuvHelpReader::keyPressEvent(QKeyEvent* event)
{
    // A dialog around the reader takes Escape itself; a window of its own has only the reader.
    if (m_separateWindow && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onClose) {
        // Accepted before the callback, and no member is used after it, so onClose may close the
        // window around the reader.
        event->accept();
        onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// After the await the reader may no longer exist, so the result goes into locals first and members
// are touched only once the flag, held here by its own reference, has been checked.
QCoro::Task<> ZuvHelpReader::load()
{
    std::shared_ptr<bool> alive = m_alive;
    QList<ZuvHelpTopic> listed;
    QString failure;
    try {
        QCoro::Task<QList<ZuvHelpTopic>> reading = m_repo->topics();
        listed = co_await std::move(reading);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!*alive)
        co_return;
    // Without a list no PDF is asked for, not even the wanted topic's; the pane shows the error
    // instead.
    if (!failure.isEmpty()) {
        m_error = failure;
        m_loading = false;
        refreshPane();
        co_return;
    }
    const QString wanted = m_selected.id();
    // A wanted topic absent from the list is put first, so the loop below finds it. When it is
    // listed, the list's entry replaces m_selected and brings its title along.
    if (std::none_of(listed.begin(), listed.end(), [&](const ZuvHelpTopic& t) { return t.id() == wanted; }))
        listed.prepend(m_selected);
    m_topics = listed;
    for (const ZuvHelpTopic& topic : m_topics) {
        if (topic.id() == wanted) {
            select(topic);
            break;
        }
    }
}

void ZuvHelpReader::select(const ZuvHelpTopic& topic)
{
    // A topic with neither id nor title is ignored, and the current selection and document stay as
    // they are.
    if (topic.rawId.isEmpty() && topic.storedTitle.isEmpty())
        return;
    // Each selection outdates the reads before it. If topic A is request 1 and B is request 2, A's
    // bytes arriving late carry 1 against a current 2 and are dropped in read().
    const int request = ++m_request;
    m_selected = topic;
    // The old document goes before the redraw below, so its viewer is removed and printing is off
    // while the new one is fetched.
    m_document.clear();
    m_error.clear();
    m_loading = true;
    m_message->clear();
    if (m_heading)
        m_heading->setText(heading());
    // The help window's own title follows the topic shown, as its heading does, under the
    // prefix every window of its own carries.
    if (m_separateWindow && window())
        window()->setWindowTitle(QStringLiteral("ZUV-WEB — ") + heading());
    emit headingChanged(heading());
    refreshList();
    refreshPane();
    auto reading = read(topic, request);
}

// The topic is taken by value because the coroutine outlives the call, while select()'s reference
// may point into a list that has since changed.
QCoro::Task<> ZuvHelpReader::read(ZuvHelpTopic topic, int request)
{
    std::shared_ptr<bool> alive = m_alive;
    QByteArray bytes;
    QString failure;
    try {
        QCoro::Task<QByteArray> reading = m_repo->pdf(topic);
        bytes = co_await std::move(reading);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Only the latest selection is shown.
    if (!*alive || request != m_request)
        co_return;
    // After a failure the bytes are empty and the error decides the page; empty bytes without an
    // error lead to the page for a missing PDF.
    m_document = bytes;
    m_error = failure;
    m_loading = false;
    refreshPane();
}

// Rebuilds both choosers from m_topics, as the search text and the selection affect them. The
// search is a case-insensitive match anywhere in the title, and an empty one keeps every topic.
void ZuvHelpReader::refreshList()
{
    const QString needle = m_search->text().toLower();
    const QString selectedId = m_selected.id();
    m_list->blockSignals(true);
    m_list->clear();
    for (int i = 0; i < m_topics.size(); ++i) {
        const ZuvHelpTopic& topic = m_topics[i];
        if (!needle.isEmpty() && !topic.title().toLower().contains(needle))
            continue;
        auto* item = new QListWidgetItem(topic.title(), m_list);
        item->setData(kTopicRole, i);
        QFont font = item->font();
        const bool chosen = topic.id() == selectedId;
        font.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
        item->setFont(font);
        // Clearing the list also loses its selection, so the chosen topic is coloured by hand. The
        // colours equal those of the list's style sheet for selected items and have to change with
        // them.
        if (chosen) {
            item->setForeground(Qt::white);
            item->setBackground(QColor(0x15, 0x65, 0xC0));
        }
    }
    m_list->blockSignals(false);
    // The drop-down always offers every topic.
    m_dropDown->blockSignals(true);
    m_dropDown->clear();
    int current = -1;
    for (const ZuvHelpTopic& topic : m_topics) {
        // Should an id occur twice, the first entry is the current one. If none matches, -1 stays
        // and the placeholder is shown.
        if (topic.id() == selectedId && current < 0)
            current = m_dropDown->count();
        m_dropDown->addItem(topic.title(), topic.id());
    }
    m_dropDown->setCurrentIndex(current);
    m_dropDown->blockSignals(false);
}

// The order of the tests matters: loading hides everything else, and an error comes before the
// empty document because a failed read leaves both.
void ZuvHelpReader::refreshPane()
{
    m_loadingIndicator->setRunning(m_loading);
    if (m_loading) {
        m_pane->setCurrentIndex(0);
    } else if (!m_error.isEmpty()) {
        m_errorLabel->setText(m_error);
        m_pane->setCurrentIndex(1);
    } else if (m_document.isEmpty()) {
        m_pane->setCurrentIndex(2);
    } else {
        // A fresh viewer for every topic.
        delete m_viewer;
        m_viewer = new ZuvPdfZoomViewer(m_document, std::nullopt, m_viewerPage);
        m_viewer->setObjectName(QStringLiteral("zuvHelpViewer"));
        m_viewerPage->layout()->addWidget(m_viewer);
        m_pane->setCurrentIndex(3);
    }
    // No viewer outlives its document; the pointer is cleared so that the next delete does not
    // meet a dead object.
    if (m_loading || m_document.isEmpty()) {
        delete m_viewer;
        m_viewer = nullptr;
    }
    m_print->setEnabled(!m_loading && !m_document.isEmpty());
}

void ZuvHelpReader::print()
{
    // Ctrl+P gets here without the button, so its disabled state alone would not hold off printing
    // while there is no document.
    if (m_loading || m_document.isEmpty())
        return;
    const QString job = m_selected.pdfFile();
    const QString failure = printDocument(this, m_document, job);
    if (!failure.isEmpty())
        m_message->setText(QStringLiteral("Štampanje nije uspelo: ") + failure);
}

} // namespace zuv
