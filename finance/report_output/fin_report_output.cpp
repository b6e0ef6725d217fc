/*
 * Carries a finished report to the user: as a saved file, as an e-mail attachment, or through the
 * dialogs that ask for an e-mail draft or an order kind. The dialogs and the saving are coroutines
 * that wait without blocking the screen, and slow building runs on a worker thread whose errors
 * come back as text and are thrown again after the wait. The ledger builders turn one report
 * structure into PDF or xlsx bytes, taking a separate layout when the report carries one. Report
 * pages also get their text and buttons scaled to the window here.
 */
#include "finance/report_output/fin_report_output.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_export_rows.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/export/zuv_xlsx_writer.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "tools/alati_email_service.h"
#include "app/desktop/zuv_app_desktop_session.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QFontMetrics>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// What XML 1.0 cannot carry is dropped before a text reaches the workbook.
QString xmlSafe(QString text)
{
    // These two code units are not surrogates, so the loop below would let them through; they are
    // removed beforehand.
    text.remove(QChar(0xFFFE));
    text.remove(QChar(0xFFFF));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate is kept only as part of a high and low pair, and the index then steps over
        // the second half. A lone half is dropped: "A", 0xD800, "B" becomes "AB".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate()) {
            out += c;
        }
    }
    return out;
}

} // namespace

// The key is built per firm, with slashes in the firm's id replaced: firm "12/3" and option "x"
// give "arven.fin.12_3.x". Reading and writing both go through here, so a change of the pattern
// loses the stored choices.
QString FinReportPreferences::key(const QString& firmId, const QString& option)
{
    return QStringLiteral("arven.fin.") + QString(firmId).replace(u'/', u'_') + u'.' + option;
}

bool FinReportPreferences::getBool(const QString& firmId, const QString& option, bool fallback)
{
    const QVariant v = ZuvPreferences::value(key(firmId, option));
    // The fallback serves only when nothing is stored. A stored text other than "true" or "1"
    // reads as false, whatever the fallback says.
    if (!v.isValid())
        return fallback;
    return v.toString() == u"true" || v.toString() == u"1";
}

bool FinReportPreferences::setBool(const QString& firmId, const QString& option, bool value)
{
    return ZuvPreferences::setValue(key(firmId, option), value ? QStringLiteral("true") : QStringLiteral("false"));
}

double finReportScaleFor(const QSize& window)
{
    // Full scale from a width of 1180 up, then in proportion: 1100 gives about 0.93. The lower
    // limit of 0.86 is reached at about 1015, and narrower windows shrink the page no further.
    return std::clamp(window.width() / 1180.0, 0.86, 1.0);
}

namespace {

// Name of the dynamic property that marks a button as a header line. It is written by
// finScaleAsHeaderLine and read while scaling, so both must use this constant.
const char* const kHeaderLine = "finScaleAsHeaderLine";

// Watches a page's resize and show events and fits its font, icons and button sizes to the
// window's width. It is a child of the page and so is deleted with it, which keeps m_page valid
// for as long as events arrive.
class FinWindowScale : public QObject
{
public:
    explicit FinWindowScale(QWidget* page)
        : QObject(page)
        , m_page(page)
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Show is needed besides Resize, since the page may come into its window without a change
        // of its own size. The event is only observed: returning false lets the page handle it as
        // usual.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            apply();
        return false;
    }

private:
    void apply()
    {
        const double s = finReportScaleFor(m_page->window()->size());
        // An unchanged scale ends the work here, so resizing above 1180 costs nothing and size
        // changes caused by the new font do not start another round. Buttons are looked up only
        // past this point, so one created later is first sized at the next change of scale.
        if (s == m_scale)
            return;
        m_scale = s;
        // The surrounding text size (the display settings' scale included) times the page's own.
        QFont font = QApplication::font(m_page->parentWidget() ? m_page->parentWidget() : m_page);
        // The base font comes from the application and not from the page, whose own font already
        // holds the previous factor; otherwise the factors would multiply with every resize.
        font.setPointSizeF(font.pointSizeF() * s);
        m_page->setFont(font);
        // Icon size is likewise taken from the style each time and never from the button's present
        // icon size, so repeated scaling does not drift.
        const int icon = qRound(m_page->style()->pixelMetric(QStyle::PM_ButtonIconSize) * s);
        // Buttons are 44 high at full scale, never under 36.
        const int height = std::max(36, int(std::lround(44 * s)));
        for (QAbstractButton* button : m_page->findChildren<QAbstractButton*>()) {
            if (!button->icon().isNull())
                button->setIconSize(QSize(icon, icon));
            // A field's own icons (search, clear) stay inside the field.
            if (qobject_cast<QLineEdit*>(button->parentWidget()))
                continue;
            // A header line is its text (or its arrow) with 5 above and below.
            if (button->property(kHeaderLine).toBool()) {
                // With a text 18 high and an icon 16 high the line becomes 18 + 10 = 28. The loop
                // then moves on, so the larger button height and the padding are not applied to
                // it.
                button->setMinimumHeight(std::max(QFontMetrics(button->font()).height(), button->iconSize().height()) + 2 * 5);
                continue;
            }
            // Check boxes and radio buttons are abstract buttons too; they get the icon size above
            // but no minimum height.
            if (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))
                button->setMinimumHeight(height);
            if (auto* push = qobject_cast<QPushButton*>(button))
                keepPadding(push, s, height);
        }
    }

    // Room of 12 by 8 at full scale (never under 7 by 4) between a push button's frame and its
    // icon and text: the style's own margins are narrower. A button the page sized itself (a
    // minimum width other than the one set here, or a fixed width) keeps its size.
    static void keepPadding(QPushButton* button, double s, int minimumHeight)
    {
        static const char* const kPadded = "finScaledPaddingWidth";
        const QVariant set = button->property(kPadded);
        // The width set last time is remembered on the button itself. While the current minimum
        // still equals it, or is 0 before the first time, the width is ours to change; any other
        // minimum was set by the page and ends the method.
        const int ownMinimum = set.isValid() ? set.toInt() : 0;
        if (button->minimumWidth() != ownMinimum || button->maximumWidth() < QWIDGETSIZE_MAX)
            return;
        const double across = std::max(7.0, 12 * s);
        const double down = std::max(4.0, 8 * s);
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const QFontMetrics metrics(button->font());
        const QString text = button->text();
        // The ampersand that marks a shortcut letter is not drawn, so it is left out of the
        // measured width.
        int content = text.isEmpty() ? 0 : metrics.horizontalAdvance(QString(text).remove(u'&'));
        int tall = metrics.height();
        if (!button->icon().isNull()) {
            content += button->iconSize().width() + (text.isEmpty() ? 0 : 4);
            tall = std::max(tall, button->iconSize().height());
        }
        if (button->menu())
            content += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        // Example at full scale with a frame of 1: text 60, icon 20 and the gap of 4 make 84, and
        // 2 * (12 + 1) brings the width to 110.
        const int width = int(std::ceil(content + 2 * (across + frame)));
        // Must be stored together with the minimum width below: if the two differed, the next
        // change of scale would take the button for one sized by the page and leave it alone.
        button->setProperty(kPadded, width);
        button->setMinimumWidth(width);
        button->setMinimumHeight(std::max(minimumHeight, int(std::ceil(tall + 2 * (down + frame)))));
    }

    QWidget* m_page;
    double m_scale = 0;
};

} // namespace

void finScaleWithWindow(QWidget* page)
{
    // The page owns the new object, so nothing has to be kept or deleted by the caller. Call it
    // once per page.
    new FinWindowScale(page);
}

void finScaleAsHeaderLine(QAbstractButton* header)
{
    // Only sets the mark; the height follows at the next scaling. Mark the button before its page
    // is first shown.
    header->setProperty(kHeaderLine, true);
}

QString finReportExtension(FinReportFileFormat format)
{
    return format == FinReportFileFormat::Excel ? QStringLiteral("xlsx") : QStringLiteral("pdf");
}

QString finReportDefaultBody(const AppSession& session, const QString& reportTitle)
{
    // Six fixed lines, the last one empty, so that the firm's details start after a blank line.
    // The count is tested further down: a line added or removed here must change that number too.
    QStringList lines{QStringLiteral("Poštovani,"), QString(), QStringLiteral("Primili ste izveštaj: ") + reportTitle + u'.', QString(),
                      QStringLiteral("Srdačan pozdrav!"), QString()};
    if (!session.storedFirmName.trimmed().isEmpty())
        lines << session.storedFirmName.trimmed();
    QStringList place;
    // Address and place share one line, and an empty part leaves no stray comma: with the place
    // alone, the line is just the place.
    for (const QString& part : {session.storedFirmAdresa.trimmed(), session.storedFirmMesto.trimmed()})
        if (!part.isEmpty())
            place << part;
    if (!place.isEmpty())
        lines << place.join(QStringLiteral(", "));
    if (!session.storedFirmPib.trimmed().isEmpty())
        lines << QStringLiteral("PIB: ") + session.storedFirmPib.trimmed();
    if (!session.storedFirmTel.trimmed().isEmpty())
        lines << QStringLiteral("Telefon: ") + session.storedFirmTel.trimmed();
    // Still six lines means the firm has no details at all. The text then ends with two line
    // breaks after the greeting, leaving room to type a signature.
    if (lines.size() == 6)
        return lines.join(u'\n') + u'\n';
    return lines.join(u'\n');
}

QString finPdfGeneratedAt()
{
    return QStringLiteral("Izrađeno: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy  HH:mm"));
}

QString finReportSavePath(const QString& chosen, FinReportFileFormat format)
{
    // A blank choice gives an empty path, which the caller takes as "cancelled".
    QString path = chosen.trimmed();
    if (path.isEmpty())
        return {};
    const QString ext = u'.' + finReportExtension(format);
    // The comparison ignores case, so "Kartica.PDF" stays as it is. Another extension is kept and
    // added to: "kartica.xlsx" saved as PDF becomes "kartica.xlsx.pdf".
    if (!path.toLower().endsWith(ext))
        path += ext;
    return path;
}

QCoro::Task<QByteArray> finBuildOnWorker(std::function<QByteArray()> build)
{
    // Filled by the worker and read only after the wait below, when the worker has ended, so the
    // two threads never use it at the same time. It lives in the coroutine, which has to last as
    // long as the worker does.
    QString failure;
    QFuture<QByteArray> building = QtConcurrent::run([build = std::move(build), &failure]() -> QByteArray {
        try {
            return build();
        } catch (const std::exception& e) {
            // The error crosses the thread as text and is thrown again as an AppError on the
            // waiting side, so callers can handle a failed build like other application errors.
            // The builder runs off the screen's thread and must not touch widgets.
            failure = zuvErrorText(e);
            return {};
        }
    });
    QByteArray bytes = co_await building;
    if (!failure.isEmpty())
        throw AppError(failure);
    co_return bytes;
}

QCoro::Task<std::optional<QString>> saveFinReportFile(QWidget* context, std::function<QByteArray()> buildBytes, FinReportFileFormat format,
                                                      QString baseName)
{
    const QString suggested = baseName + u'.' + finReportExtension(format);
    QString chosen;
    // A FinReportFiles service with a saveLocation answers in place of the file dialog. Its answer
    // goes through the same path rules below as a name chosen by hand.
    if (const auto* files = ZuvServices::find<FinReportFiles>(context); files && files->saveLocation) {
        chosen = files->saveLocation(suggested, format);
    } else {
        // The dialog belongs to the context widget and may be destroyed with it during the wait,
        // so it is held by a guarded pointer and tested again before each use afterwards.
        QPointer<QFileDialog> dialog = new QFileDialog(context, QStringLiteral("Sačuvaj izveštaj"), zuvSuggestedSavePath(suggested));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(format == FinReportFileFormat::Excel ? QStringLiteral("Excel radna sveska (*.xlsx)") : QStringLiteral("PDF dokument (*.pdf)"));
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QDialog::finished);
        if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().first();
        if (dialog)
            dialog->deleteLater();
    }
    const QString path = finReportSavePath(chosen, format);
    // No path means the user gave up: the result is empty, nothing is built, and no error is
    // raised. A failed write, in contrast, throws.
    if (path.isEmpty())
        co_return std::nullopt;
    // A large report takes seconds to lay out: built and written on a worker, the screen stays live.
    QFuture<QString> writing = QtConcurrent::run([buildBytes = std::move(buildBytes), path]() -> QString {
        try {
            const QByteArray bytes = buildBytes();
            // QSaveFile writes to a temporary file and puts it in place only at commit, so a
            // failed or short write leaves an existing report of that name as it was.
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                return QStringLiteral("Fajl nije sačuvan: ") + path + QStringLiteral(" (") + out.errorString() + u')';
            return QString();
        } catch (const std::exception& e) {
            // The worker returns its error as text, with an empty text for success, so that the
            // exception is thrown on the waiting side.
            return zuvErrorText(e);
        }
    });
    const QString failure = co_await writing;
    if (!failure.isEmpty())
        throw AppError(failure);
    co_return path;
}

QCoro::Task<std::optional<FinEmailDraft>> showFinEmailDialog(QWidget* context, QString body, QString subject, QString to, QString title)
{
    // Shared between this coroutine and the button's handler, so the draft outlives the dialog. It
    // stays empty unless "Pripremi email" is used.
    auto draft = std::make_shared<std::optional<FinEmailDraft>>();
    // The window's width less 32, at most 560, read once as the form opens.
    const int window = context ? context->window()->width() : 592;
    // The window's width is 592 when there is no context, which gives the full 560. A window 400
    // wide gives 368.
    const int wanted = std::clamp(window - 32, 0, 560);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface* parent) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("finEmailDialog"));
        dialog->setWindowTitle(QStringLiteral("Pošalji email — ") + title);
        dialog->setTitle(QStringLiteral("Pošalji email — ") + title);
        auto* fields = new QWidget;
        fields->setObjectName(QStringLiteral("finEmailFields"));
        // A window too narrow for the rule and the form's own margins narrows the fields, so that
        // none of them is cut at the form's edge.
        const QMargins margins = dialog->layout()->contentsMargins();
        const int room = parent->contentRoom().width() - margins.left() - margins.right() - 2 * dialog->frameWidth();
        // Example: content room 400, margins of 24 on both sides and a frame of 1 leave 350, so
        // the fields are 350 wide although 560 was wanted. A negative room becomes 0.
        const int width = std::clamp(room, 0, wanted);
        auto* form = new QFormLayout(fields);
        form->setContentsMargins(0, 0, 0, 0);
        form->setVerticalSpacing(12);
        form->setRowWrapPolicy(QFormLayout::DontWrapRows);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        auto* format = new QComboBox(fields);
        format->setObjectName(QStringLiteral("finEmailFormat"));
        format->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
        // PDF is proposed. The handler below reads index 0 as Excel and anything else as PDF, so
        // the order of the two entries must not change alone.
        format->setCurrentIndex(1);
        auto* toField = new QLineEdit(to, fields);
        toField->setObjectName(QStringLiteral("finEmailTo"));
        toField->setPlaceholderText(QStringLiteral("ime@primer.rs"));
        toField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        auto* subjectField = new QLineEdit(subject, fields);
        subjectField->setObjectName(QStringLiteral("finEmailSubject"));
        auto* bodyField = new QPlainTextEdit(body, fields);
        bodyField->setObjectName(QStringLiteral("finEmailBody"));
        bodyField->setTabChangesFocus(true);
        const int line = bodyField->fontMetrics().lineSpacing();
        const int frame = 2 * bodyField->frameWidth() + int(2 * bodyField->document()->documentMargin());
        bodyField->setMinimumHeight(7 * line + frame);
        bodyField->setMaximumHeight(12 * line + frame);
        form->addRow(QStringLiteral("Format priloga"), format);
        form->addRow(QStringLiteral("Primalac"), toField);
        form->addRow(QStringLiteral("Predmet"), subjectField);
        form->addRow(QStringLiteral("Tekst poruke"), bodyField);
        // Row 3 is the message text, whose label would otherwise not line up with the first line
        // of the tall field. The number follows the order of the rows above.
        if (QLayoutItem* label = form->itemAt(3, QFormLayout::LabelRole))
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The column scrolls, not the dialog, when the window is too low for it.
        QScrollArea* scrolling = zuvScrollingContent(fields);
        scrolling->setFixedWidth(width);
        dialog->setContent(scrolling);
        QPointer<ZuvDialogSurface> guard(parent);
        // Both buttons first take the focus from the field, so that what it holds is final.
        const auto leaveField = [dialog] {
            if (QWidget* focused = QApplication::focusWidget(); focused && dialog->isAncestorOf(focused))
                focused->clearFocus();
        };
        QPushButton* cancel = dialog->addAction(QStringLiteral("Odustani"));
        cancel->setObjectName(QStringLiteral("finEmailCancel"));
        QPushButton* prepare = dialog->addAction(QStringLiteral("Pripremi email"), ZuvConfirmDialog::ActionStyle::Filled);
        prepare->setObjectName(QStringLiteral("finEmailPrepare"));
        prepare->setIcon(zuvIcon(ZuvIcon::Email));
        QObject::connect(cancel, &QPushButton::clicked, dialog, [guard, leaveField] {
            leaveField();
            if (guard)
                guard->finish();
        });
        QObject::connect(prepare, &QPushButton::clicked, dialog, [=] {
            // The focus is taken away before the fields are read, and the draft is stored before
            // the surface finishes, because finishing wakes the coroutine that returns it.
            leaveField();
            *draft = FinEmailDraft{format->currentIndex() == 0 ? FinReportFileFormat::Excel : FinReportFileFormat::Pdf, toField->text().trimmed(),
                                   subjectField->text().trimmed(), bodyField->toPlainText().trimmed()};
            if (guard)
                guard->finish(true);
        });
        // Enter in a one-line field sends the form on, as the form's main button.
        for (QLineEdit* field : {toField, subjectField})
            QObject::connect(field, &QLineEdit::returnPressed, prepare, &QPushButton::click);
        dialog->setOnEscape([guard] {
            if (guard)
                guard->finish();
        });
        dialog->setKeyboardActions(true);
        // The recipient takes the first focus after the frame (the surface gives it to the first
        // control as it opens); what the user types first replaces the proposed recipient.
        toField->selectAll();
        // The field is the timer's context, so nothing runs if the form is closed and deleted
        // before the next turn of the event loop.
        QTimer::singleShot(0, toField, [toField] {
            toField->setFocus(Qt::OtherFocusReason);
            toField->selectAll();
        });
        return dialog;
    });
    // A click beside the form, Esc and "Odustani" give no draft.
    co_await zuvDialogResult(surface);
    co_return *draft;
}

namespace {

// The list's entries: "Sve vrste naloga" with its clear icon, a thin divider, then one entry per
// order kind, its code in bold over its name.
void showKinds(QListWidget* list, const QList<FinCode>& kinds)
{
    list->clear();
    auto* all = new QListWidgetItem(zuvIcon(ZuvIcon::Clear), QStringLiteral("Sve vrste naloga"), list);
    // Each entry carries an index into the kinds, with -1 for "all". Row numbers would not do,
    // because the divider shifts them: kind 0 stands in row 2.
    all->setData(Qt::UserRole, -1);
    auto* divider = new QListWidgetItem(list);
    // Without flags the divider can be neither selected nor activated. This matters because it
    // carries no index, and a missing one would read as 0, the first kind.
    divider->setFlags(Qt::NoItemFlags);
    divider->setSizeHint(QSize(1, 7));
    auto* line = new QFrame(list);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    list->setItemWidget(divider, line);
    for (int i = 0; i < kinds.size(); ++i) {
        auto* item = new QListWidgetItem(list);
        item->setData(Qt::UserRole, i);
        // The text stays for the keyboard search and the accessibility name; the label paints it.
        item->setText(kinds[i].sifra + u'\n' + kinds[i].naziv);
        item->setForeground(Qt::transparent);
        // Code and name come from the server and are escaped, so that a "<" or "&" in them shows
        // as typed and is not taken as markup.
        auto* label = new QLabel(QStringLiteral("<b>%1</b><br>%2").arg(kinds[i].sifra.toHtmlEscaped(), kinds[i].naziv.toHtmlEscaped()), list);
        label->setContentsMargins(6, 2, 6, 2);
        // The label covers its row; letting the mouse through makes clicks reach the list, which
        // otherwise would not select or activate the entry.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        item->setSizeHint(label->sizeHint());
        list->setItemWidget(item, label);
    }
    list->setCurrentRow(0);
}

QCoro::Task<void> loadKinds(QPointer<QWidget> dialog, QListWidget* list, QLabel* note, ZuvBusyIndicator* busy, QString text, FinApi api,
                            AppSession session, std::shared_ptr<QList<FinCode>> kinds, std::shared_ptr<int> generation)
{
    // Each call takes the next number, and after the wait only the holder of the latest may go on.
    // If search 1 answers after search 2 has started, it holds 1 against 2 and is dropped, whether
    // it brought a list or an error.
    const int mine = ++*generation;
    list->hide();
    note->hide();
    busy->start();
    try {
        QCoro::Task<QList<FinCode>> call = api.vrsteNaloga(session.firmId(), session.posGod, session.token, text);
        const QList<FinCode> found = co_await std::move(call);
        // The dialog is tested first: the list, the note and the busy sign are plain pointers to
        // its parts and are invalid once it is gone. No use of them may be placed between the wait
        // and this test.
        if (!dialog || mine != *generation)
            co_return;
        *kinds = found;
        busy->stop();
        showKinds(list, found);
        list->show();
    } catch (const std::exception& e) {
        if (!dialog || mine != *generation)
            co_return;
        const AppError* app = dynamic_cast<const AppError*>(&e);
        QString message = app ? app->message() : QString::fromUtf8(e.what());
        // The prefix is 11 characters long and means nothing to the user, so only the message
        // after it is shown.
        if (message.startsWith(QStringLiteral("Exception: ")))
            message = message.mid(11);
        // The list stays hidden after a failure, so entries of an earlier search cannot be picked
        // under the error note.
        busy->stop();
        note->setText(message);
        note->show();
    }
}

} // namespace

QCoro::Task<std::optional<FinCode>> showFinVrstaNalogaLookup(QWidget* context, FinApi api, AppSession session, QString geometryId)
{
    // The kinds and the chosen index are shared with the handlers and are read after the dialog
    // has closed. An index of -1 stands for no choice.
    auto kinds = std::make_shared<QList<FinCode>>();
    auto chosen = std::make_shared<int>(-1);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface* parent) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("finVrstaNalogaLookup"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        // The list area stands 8 under the search field.
        column->setSpacing(8);
        // The field's label stays over it while the user types.
        auto* field = new QVBoxLayout;
        field->setSpacing(2);
        auto* label = new QLabel(QStringLiteral("Oznaka ili naziv vrste naloga"), content);
        label->setObjectName(QStringLiteral("finVnalSearchLabel"));
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        label->setFont(small);
        field->addWidget(label);
        auto* search = new QLineEdit(content);
        search->setObjectName(QStringLiteral("finVnalSearch"));
        search->setAccessibleName(label->text());
        // The label is the field's buddy and also gives it its accessible name, since the field
        // has no placeholder to explain it.
        label->setBuddy(search);
        QAction* searchNow = search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::TrailingPosition);
        searchNow->setObjectName(QStringLiteral("finVnalSearchNow"));
        searchNow->setToolTip(QStringLiteral("Pretraži"));
        field->addWidget(search);
        column->addLayout(field);
        auto* list = new QListWidget(content);
        list->setObjectName(QStringLiteral("finVnalList"));
        column->addWidget(list, 1);
        auto* busyPage = new ZuvBusyPage(content);
        busyPage->setShownWhileRunning(true);
        ZuvBusyIndicator* busy = busyPage->indicator();
        busy->setObjectName(QStringLiteral("finVnalBusy"));
        column->addWidget(busyPage, 1);
        auto* note = new QLabel(content);
        note->setObjectName(QStringLiteral("finVnalNote"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        note->hide();
        column->addWidget(note, 1);
        // The content box by the window: its width less 32 (at most 580), its height less 112 (at
        // most 430); the dialog adds its title, paddings and actions around it.
        const QWidget* window = context ? context->window() : nullptr;
        // Without a window, 612 by 542 gives the full 580 by 430. A window of 500 by 400 gives 468
        // by 288, before the allowance for the dialog's frame is added.
        const QSizeF room = window ? QSizeF(window->size()) : QSizeF(612, 542);
        ZuvResizableAlertConfig config;
        config.session = zuvReportDesktopSession(session);
        config.geometryId = geometryId;
        config.title = QStringLiteral("Filter prema vrsti naloga");
        config.size = QSizeF(std::clamp(room.width() - 32, 0.0, 580.0), std::clamp(room.height() - 112, 0.0, 430.0)) + zuvAlertFrameAllowance(true);
        QPointer<ZuvDialogSurface> guard(parent);
        const auto close = [guard](bool withChoice) {
            if (guard)
                guard->finish(withChoice);
        };
        config.onEscape = [close] { close(false); };
        auto* dialog = new ZuvResizableAlertDialog(parent, config, content);
        QPushButton* cancel = dialog->confirmDialog()->addAction(QStringLiteral("Odustani"));
        cancel->setObjectName(QStringLiteral("finVnalCancel"));
        QObject::connect(cancel, &QPushButton::clicked, content, [close] { close(false); });
        auto generation = std::make_shared<int>(0);
        QPointer<QWidget> alive(content);
        // Each search replaces the list with the server's answer; an answer overtaken by a later
        // search is dropped. Typing alone does not search.
        const auto load = [alive, list, note, busy, search, api, session, kinds, generation] {
            // The task is started and not awaited, so a search can begin while another runs; the
            // shared generation number sorts out which answer counts.
            loadKinds(alive, list, note, busy, search->text().trimmed(), api, session, kinds, generation);
        };
        QObject::connect(search, &QLineEdit::returnPressed, content, load);
        QObject::connect(searchNow, &QAction::triggered, content, load);
        QObject::connect(list, &QListWidget::itemActivated, content, [chosen, close](QListWidgetItem* item) {
            *chosen = item->data(Qt::UserRole).toInt();
            // The "all" entry holds -1 and so closes the dialog as if without a choice.
            close(*chosen >= 0);
        });
        // The first search runs at once with the empty field, so the dialog opens already loading.
        load();
        zuvSetInitialFocus(search);
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await std::move(closing);
    // Cancelling and "Sve vrste naloga" both end here with no kind, so the caller cannot tell them
    // apart and treats both as no filter or no change. The upper bound guards the access below.
    if (*chosen < 0 || *chosen >= kinds->size())
        co_return std::nullopt;
    FinCode kind = kinds->at(*chosen);
    co_return kind;
}

QCoro::Task<QString> sendFinReportByEmail(QString baseName, QByteArray bytes, FinEmailDraft draft)
{
    QString clean = baseName;
    // Everything but ASCII letters and digits, the listed Serbian letters, "_" and "-" becomes
    // "_", so slashes and spaces cannot disturb the path: "Kartica 12/24" becomes "Kartica_12_24".
    for (QChar& c : clean)
        if (!(c.isDigit() && c.unicode() < 128) && !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            && !QStringLiteral("ČĆŽŠĐčćžšđ_-").contains(c))
            c = u'_';
    // The time in milliseconds keeps a later sending of the same report from reusing the name of
    // an earlier attachment.
    const QString name = clean + u'_' + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'.' + finReportExtension(draft.format);
    const QString path = AlatiEmailService::writeAttachment(name, bytes);
    QCoro::Task<void> send = AlatiEmailService::sendFileByEmail(path, draft.subject, draft.body, draft.to);
    co_await std::move(send);
    // The attachment is left in place and its path handed back; it is not deleted here after
    // sending.
    co_return path;
}

namespace {

ZuvExportFunctionRows escapedRows(const QList<FinLedgerRow>& rows)
{
    // Holds a reference to the rows and cleans each one only when the writer asks for it, so the
    // report must outlive the returned source. The report's own texts stay unchanged.
    return ZuvExportFunctionRows(rows.size(), [&rows](qsizetype i) {
        QStringList cells = rows.at(i).cells;
        for (QString& c : cells)
            c = xmlSafe(c);
        return cells;
    });
}

// The bold header row of the report's columns across the width: the factors, else the columns'
// widths, as weights; amounts right-aligned.
ZuvPdfRowStyle headerStyle(const FinLedgerReport& report, const QList<qreal>& factors, qreal width, QStringList* titles)
{
    QList<qreal> weights;
    ZuvPdfRowStyle head;
    for (qsizetype i = 0; i < report.columns.size(); ++i) {
        const FinLedgerColumn& c = report.columns.at(i);
        // The fallback is per column: with factors 2 and 1 for three columns, the third weighs its
        // own width. Factors and widths then mix, so a list of factors should cover every column.
        weights << (i < factors.size() ? factors.at(i) : c.width);
        head.alignments << (c.amount ? ZuvAlign::Right : ZuvAlign::Left);
        *titles << c.title;
    }
    head.widths = zuvPdfScaledWidths(weights, width);
    head.bold = true;
    return head;
}

// "Strana x/y" once the pages are counted, "Strana x" while they are.
std::function<QString(int)> countedPages(int totalPages)
{
    return [totalPages](int page) {
        return totalPages > 0 ? QStringLiteral("Strana %1/%2").arg(page).arg(totalPages) : QStringLiteral("Strana %1").arg(page);
    };
}

// The ledger pages' PDF: firm lines at the left of the band, the title centred over them, the
// parameter line, a 6-point table, the stamp at the left of page 1's footer.
QByteArray ledgerLayoutPdf(const FinLedgerReport& report, const FinLedgerLayout& layout)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    // Taken once for all writers made below, so that the minute cannot change between one layout
    // and the next.
    const QString stamp = finPdfGeneratedAt();
    const auto make = [&] {
        auto writer = std::make_unique<ZuvPdfTableWriter>(regular, zuvA4Landscape(), 18, 7);
        writer->setBoldFace(bold);
        writer->setDocumentTitle(report.title);
        writer->setFooterLeft([stamp](int page) { return page == 1 ? stamp : QString(); });
        if (layout.lineColor)
            writer->setTableLines(*layout.lineColor, layout.lineWidth);
        return writer;
    };
    const auto write = [&](ZuvPdfTableWriter& writer) {
        // The title stands centred at the bottom of the band the firm's lines fill at its left.
        writer.startSection({{layout.firmName.trimmed(), 8, true, false, 0},
                             {QStringLiteral("PIB: ") + layout.firmPib.trimmed(), 7, false, false, 0},
                             {QStringLiteral("Adresa: ") + layout.firmAddress.trimmed(), 7, false, false, 0},
                             {report.title, 15, true, true, -22}});
        // Only the last parameter line gets the space that parts it from the table; the ones
        // before it follow each other closely.
        for (qsizetype i = 0; i < layout.parameterLines.size(); ++i)
            writer.addText(layout.parameterLines.at(i), 8, 0, i + 1 == layout.parameterLines.size() ? layout.parameterSpace : 0);
        QStringList titles;
        ZuvPdfRowStyle head = headerStyle(report, layout.widthFactors, writer.contentWidth(), &titles);
        head.size = layout.tableSize;
        head.inset = 3;
        head.fill = QColor(224, 224, 224);
        // Set before the body style is copied from the header, so headings and values keep the
        // same column edges.
        if (!layout.fixedWidths.isEmpty())
            head.widths = layout.fixedWidths;
        ZuvPdfRowStyle body = head;
        body.bold = false;
        body.fill.reset();
        body.inset = layout.bodyInset;
        ZuvPdfRowStyle total = body;
        total.bold = true;
        total.fill = head.fill;
        // Comes after the body and total styles were copied, so only the headings are centred and
        // the amounts below stay right-aligned.
        if (layout.centredAmountHeadings)
            for (qsizetype i = 0; i < report.columns.size() && i < head.alignments.size(); ++i)
                if (report.columns.at(i).amount)
                    head.alignments[i] = ZuvAlign::Center;
        QList<std::pair<ZuvPdfRowStyle, QStringList>> headRows = report.columnGroups.isEmpty() ? QList<std::pair<ZuvPdfRowStyle, QStringList>>{{head, titles}}
                                                                                               : zuvPdfTwoLevelHeader(head, report.columnGroups, titles);
        // Each look holds a text size and a fixed height for one header row. Surplus looks are
        // ignored, and header rows without one keep the common style.
        for (qsizetype i = 0; i < headRows.size() && i < layout.headerRowLooks.size(); ++i) {
            headRows[i].first.size = layout.headerRowLooks.at(i).first;
            headRows[i].first.fixedHeight = layout.headerRowLooks.at(i).second;
        }
        writer.startTable(headRows, body);
        for (const FinLedgerRow& r : report.rows)
            writer.addRow(r.cells, r.total && layout.boldTotals ? total : body);
        writer.endTable();
    };
    return ZuvPdfTableWriter::withPageTotal(make, write, [](int page, int total) { return countedPages(total)(page); });
}

QByteArray ledgerLayoutXlsx(const FinLedgerReport& report, const FinLedgerLayout& ledger)
{
    ZuvXlsxLayout layout;
    layout.sheetName = ledger.sheetName;
    layout.styleSet = ZuvXlsxStyleSet::Numbers;
    layout.titleRows << xmlSafe(report.title) << xmlSafe(ledger.sheetParameters);
    layout.titleXfs = {ZuvXlsxXf::Header, ledger.boldSheetParameters ? ZuvXlsxXf::Header : ZuvXlsxXf::Plain};
    layout.headerXf = ZuvXlsxXf::Header;
    layout.blankRowAfterTitles = true;
    layout.a4LandscapeFitToWidth = true;
    layout.columnWidths = ledger.sheetColumnWidths;
    QStringList headers;
    for (const FinLedgerColumn& c : report.columns)
        headers << xmlSafe(c.title);
    const QList<FinLedgerRow>& rows = report.rows;
    layout.cell = [&rows, &report](qsizetype row, int column) {
        const FinLedgerRow& r = rows.at(row);
        ZuvXlsxCell cell;
        const bool amountColumn = column < report.columns.size() && report.columns.at(column).amount;
        // A number cell needs an amount column and a value present in the row. The number comes
        // from amounts, with two decimals, and not from the displayed text, which may carry
        // separators.
        if (amountColumn && column < r.amounts.size() && r.amounts.at(column)) {
            cell.number = r.amounts.at(column)->toFixed(2);
            cell.xf = r.total ? ZuvXlsxXf::BoldAmount : ZuvXlsxXf::Amount;
        } else if (amountColumn) {
            // An amount the row does not show: an empty cell in the amount's style.
            cell.xf = r.total ? ZuvXlsxXf::BoldAmount : ZuvXlsxXf::Amount;
        } else {
            cell.xf = r.total ? ZuvXlsxXf::Bold : ZuvXlsxXf::Plain;
        }
        return cell;
    };
    // The cell callback and the row source both refer to the report's rows, so the workbook is
    // built before this function returns.
    return buildZuvXlsx(headers, escapedRows(rows), layout);
}

} // namespace

QByteArray finLedgerPdf(const FinLedgerReport& report)
{
    if (report.ledger)
        return ledgerLayoutPdf(report, *report.ledger);
    const auto [regular, bold] = zuvNotoSansFaces();
    const QString stamp = finPdfGeneratedAt();
    const auto write = [&](int totalPages) {
        ZuvPdfTableWriter writer(regular, zuvA4Landscape(), 28);
        writer.setBoldFace(bold);
        writer.setDocumentTitle(report.title);
        writer.setFooter(countedPages(totalPages));
        QList<ZuvPdfHeaderLine> band{{report.title, 13, true, true, 0}};
        for (const QString& line : report.headerLines)
            band.append({line, 9, false, true, 2});
        writer.startSection(band);
        writer.addText(stamp, 8, 0, 4);
        QStringList titles;
        ZuvPdfRowStyle head = headerStyle(report, {}, writer.contentWidth(), &titles);
        head.fill = QColor(0xD9, 0xE2, 0xF3);
        // The body starts as a copy of the header for its widths and alignments, and each later
        // style builds on the one before: body, then strong in bold, then total with a fill as
        // well. A change to the body therefore reaches all three.
        ZuvPdfRowStyle body = head;
        body.bold = false;
        body.fill.reset();
        body.size = 7.5;
        body.fixedHeight = 12;
        ZuvPdfRowStyle strong = body;
        strong.bold = true;
        ZuvPdfRowStyle total = strong;
        total.fill = QColor(0xEE, 0xEE, 0xEE);
        writer.startTable(report.columnGroups.isEmpty() ? QList<std::pair<ZuvPdfRowStyle, QStringList>>{{head, titles}}
                                                        : zuvPdfTwoLevelHeader(head, report.columnGroups, titles),
                          body);
        for (const FinLedgerRow& r : report.rows) {
            // Total is tested before bold, so a row marked as both gets the filled total look.
            if (r.total)
                writer.addRow(r.cells, total);
            else if (r.bold)
                writer.addRow(r.cells, strong);
            else
                writer.addRow(r.cells);
        }
        writer.endTable();
        const int pages = writer.pageCount();
        QByteArray bytes = writer.finish();
        return std::pair{pages, bytes};
    };
    // Laid out once to count the pages, then painted with the count.
    const int pages = write(0).first;
    return write(pages).second;
}

QByteArray finLedgerXlsx(const FinLedgerReport& report)
{
    if (report.ledger)
        return ledgerLayoutXlsx(report, *report.ledger);
    QStringList headers;
    ZuvXlsxLayout layout;
    layout.sheetName = report.title;
    layout.titleRows << xmlSafe(report.title);
    for (const QString& line : report.headerLines)
        layout.titleRows << xmlSafe(line);
    // A sheet has one header row: a column in a group carries the group's title before its own.
    QStringList groupOf;
    // Spreads the groups over the columns they span: an untitled group of 2 followed by "Promet"
    // over 2 gives "", "", "Promet", "Promet".
    for (const auto& [title, span] : report.columnGroups)
        for (int i = 0; i < span; ++i)
            groupOf << title;
    for (const FinLedgerColumn& c : report.columns) {
        // The number of headers collected so far is the index of the current column. Columns past
        // the last group get an empty group and keep their plain title, while a grouped one reads
        // like "Promet: Duguje".
        const QString group = groupOf.value(headers.size());
        headers << xmlSafe(group.isEmpty() ? c.title : group + QStringLiteral(": ") + c.title);
        // The PDF width is divided by 7 and held between 6 and 60: 70 gives 10, 30 would give
        // about 4.3 and becomes 6, and 500 becomes 60.
        layout.columnWidths << std::clamp(c.width / 7.0, 6.0, 60.0);
    }
    const QList<FinLedgerRow>& rows = report.rows;
    layout.cell = [&rows, &report](qsizetype row, int column) {
        const FinLedgerRow& r = rows.at(row);
        // A sheet shows bold and total rows alike, without the fill that sets totals apart in the
        // PDF.
        const bool strong = r.bold || r.total;
        ZuvXlsxCell cell;
        const bool amountColumn = column < report.columns.size() && report.columns.at(column).amount;
        if (amountColumn && column < r.amounts.size() && r.amounts.at(column)) {
            cell.number = r.amounts.at(column)->toFixed(2);
            cell.style = strong ? ZuvXlsxStyle::BoldAmount : ZuvXlsxStyle::Amount;
        } else {
            // An amount column without a value in this row falls back to the text style and shows
            // the row's text for that column.
            cell.style = strong ? ZuvXlsxStyle::BoldText : ZuvXlsxStyle::Text;
        }
        return cell;
    };
    return buildZuvXlsx(headers, escapedRows(rows), layout);
}

} // namespace zuv
