/*
 * Puts the questions of a running report or command on screen as dialogs and turns the answers
 * into plain values. A question arrives as a map keyed by the report_question names; a coroutine
 * builds a dialog from it on a ZuvDialogSurface, suspends on zuvDialogResult, and replaces a
 * missing result with a fallback of its own. The menu and options dialogs hold their own selection
 * and finish the surface with a one-based number, so that 0 is free to mean "nothing chosen".
 * Command prompts enter through showZuvCmdPrompt, which picks the dialog, file picker or keyboard
 * snapshot by the question's kind. Coroutines take the question by value because they run on after
 * the caller's statement has ended.
 */
#include "reports/screens/zuv_report_question_dialogs.h"

#include "erac/prepared_xml_name.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/screens/zuv_live_cmd_dialog.h"
#include "reports/screens/zuv_report_menu_list.h"
#include "reports/screens/zuv_report_questions.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_design_font.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zuv {

namespace rq = report_question;

namespace {

// Entries that are not strings are converted to text, and an absent value gives an empty list, so
// callers have to cope with zero items.
QStringList texts(const QVariant& items)
{
    QStringList result;
    for (const QVariant& item : items.toList())
        result.append(item.toString());
    return result;
}

// Turns the question's one-based start position into a zero-based index that is kept within the
// list. With 5 items, a start of 3 gives 2, a start of 9 gives 8 and is cut to 4, and a start of 0
// gives -1 and is raised to 0. Without the key the first item is taken.
int initialIndex(const QVariantMap& question, int count)
{
    // With no items the upper bound below would be -1, under the lower one, which qBound does not
    // allow. The 0 returned here is then not a usable index, so the callers test the item count
    // before they answer with it.
    if (count == 0)
        return 0;
    const int initial = question.contains(rq::kInitial) ? question.value(rq::kInitial).toInt() : 1;
    return qBound(0, initial - 1, count - 1);
}

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    zuvSetDesignFont(label, 22);
    label->setWordWrap(true);
    return label;
}

// The title stands in a scroll area of its own so that a long text scrolls instead of pushing the
// list or the buttons out of the dialog. The area is as high as the title's lines at its width, so
// the title stands on top and what follows it keeps its gap.
class TitleArea : public QScrollArea
{
public:
    TitleArea(const QString& text, int maxHeight, QWidget* parent)
        : QScrollArea(parent)
        , m_maxHeight(maxHeight)
    {
        setFrameShape(QFrame::NoFrame);
        // The label follows the viewport's width, so the text wraps again on a resize and needs no
        // horizontal scrolling.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        m_label = titleLabel(text, this);
        // Top alignment keeps a short title at the upper edge when the area is higher than its
        // text.
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setWidget(m_label);
        // The policy carries the same height-for-width promise as the override below, so a layout
        // that asks either of them gets its height from heightForWidth.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMaximumHeight(maxHeight);
    }

    bool hasHeightForWidth() const override { return true; }
    // The wrapped text's height, cut at the maximum. With a maximum of 112, a title needing 60
    // gets 60, and one needing 300 gets 112 and scrolls. The width is raised to at least 1 so that
    // the label is not asked about a zero or negative width.
    int heightForWidth(int width) const override { return std::min(m_maxHeight, m_label->heightForWidth(std::max(1, width))); }
    // The height belongs to the current width once there is one; before that the base class's
    // suggested width stands in for it.
    QSize sizeHint() const override
    {
        const QSize hint = QScrollArea::sizeHint();
        return {hint.width(), heightForWidth(width() > 1 ? width() : hint.width())};
    }
    // One line of text is the least the title accepts, so a crowded layout can shrink it that far
    // and leave the rest to scrolling.
    QSize minimumSizeHint() const override
    {
        return {QScrollArea::minimumSizeHint().width(), std::min(m_maxHeight, m_label->fontMetrics().height())};
    }

private:
    QLabel* m_label = nullptr;
    int m_maxHeight = 0;
};

// Returns the base type because callers need nothing beyond the scroll area; the menu dialog reads
// the height limit back through maximumHeight().
QScrollArea* titleArea(const QString& text, int maxHeight, QWidget* parent)
{
    return new TitleArea(text, maxHeight, parent);
}

// What the information box takes beside its text: its padding and the scroll bar.
constexpr int kInfoMargins = 96;

// The space the dialogs measure their shares from. Without a surface, or while the surface reports
// an invalid or empty size, 1280 by 800 is assumed, so that the shares do not collapse to zero.
QSize roomOf(ZuvDialogSurface* surface)
{
    const QSize room = surface ? surface->contentRoom() : QSize();
    return room.isValid() && !room.isEmpty() ? room : QSize(1280, 800);
}

// The menu question: a title over the report menu list; the dialog holds the keyboard throughout.
class ReportMenuDialog : public QFrame
{
public:
    // Builds the whole dialog at a size fixed from the start: the room decides the height limits,
    // the item count the list's height. The surface is the parent and also receives the answer
    // through finish, so it has to be there whenever a key or click answers.
    ReportMenuDialog(const QVariantMap& question, ZuvDialogSurface* surface)
        : QFrame(surface)
        , m_surface(surface)
        , m_items(texts(question.value(rq::kItems)))
    {
        setObjectName(QStringLiteral("zuvReportMenu"));
        setProperty("zuvDialogCard", true);
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        const QSize room = roomOf(surface);
        // In a room 800 high the dialog aims at no more than 560, and the title below may take 112
        // of it.
        const int maxHeight = int(room.height() * 0.7);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        // The default title is used only when the key is absent; a title that is present but blank
        // stays blank.
        const QString title = question.contains(rq::kTitle) ? question.value(rq::kTitle).toString() : QStringLiteral("Izbor");
        m_title = titleArea(title, int(room.height() * 0.14), this);
        layout->addWidget(m_title);
        m_list = new ZuvReportMenuList(this);
        QVariantList entries;
        for (const QString& item : m_items)
            entries.append(QVariantMap{{QStringLiteral("label"), item}, {QStringLiteral("enabled"), true}});
        m_list->setEntries(entries);
        const int n = int(m_items.size());
        const int visibleRows = question.value(rq::kVisibleRows).toInt();
        // A visible row count of zero, below zero or absent shows all rows. With 30 items, a count
        // of 10 gives 10 rows and a count of 40 gives 30.
        const int rows = visibleRows > 0 && n > 0 ? qBound(1, visibleRows, n) : n;
        // The height not left for the list: 24 for the top and bottom margins of 12, 10 for the
        // layout's spacing, and the most the title may take. Change these numbers together with
        // the margins and spacing above. In a room 800 high this is 24 + 10 + 112 = 146, which
        // leaves the list at most 560 - 146 = 414.
        const int chrome = 24 + 10 + m_title->maximumHeight();
        // The lower limit of 0 covers a room so low that the fixed parts alone exceed the dialog's
        // share.
        m_list->setFixedHeight(qMax(0, qMin(rows * ZuvReportMenuList::kRowHeight, maxHeight - chrome)));
        layout->addWidget(m_list);
        setFixedWidth(560);
        m_selected = initialIndex(question, n);
        m_list->setSelectedIndex(m_selected);
        // A click goes through the same select() as the keys, which also brings the focus back to
        // the dialog.
        connect(m_list, &ZuvReportMenuList::selectRequested, this, [this](int index) { select(index); });
        // The answer is one-based because 0 stands for leaving the menu: the first row answers 1.
        connect(m_list, &ZuvReportMenuList::activateRequested, this, [this](int index) { m_surface->finish(index + 1); });
        // Focus and scrolling wait for the event loop, since the dialog is not yet visible during
        // construction and reveal() does nothing until it is. With this as the context, the call
        // is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            reveal();
        });
    }

    ZuvReportMenuList* list() const { return m_list; }

protected:
    // The keys handled here are accepted even when they change nothing, so they do not travel on
    // to the parent. Escape and Enter ignore auto-repeat, so a key still held down from an earlier
    // dialog does not answer this one. With no items Enter does nothing, while Escape still
    // answers 0.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int n = int(m_items.size());
        switch (event->key()) {
        case Qt::Key_Escape:
            if (!event->isAutoRepeat())
                m_surface->finish(0);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat() && n > 0)
                m_surface->finish(m_selected + 1);
            break;
        case Qt::Key_Down:
        case Qt::Key_Up:
            // The step may have no target, in which case the selection stays where it is.
            if (const auto next = zuvReportMenuNextIndex(m_list->entries(), m_selected, event->key() == Qt::Key_Down ? 1 : -1))
                select(*next);
            break;
        case Qt::Key_Home:
            select(0);
            break;
        case Qt::Key_End:
            // With no items this passes -1, which select() drops before using it.
            select(n - 1);
            break;
        case Qt::Key_PageUp:
            // Overshooting is left to select(): from row 3 with a page of 8 the index is -5, which
            // becomes 0. With Ctrl the key goes straight to the first row.
            select(event->modifiers().testFlag(Qt::ControlModifier) ? 0 : m_selected - pageSize());
            break;
        case Qt::Key_PageDown:
            select(event->modifiers().testFlag(Qt::ControlModifier) ? n - 1 : m_selected + pageSize());
            break;
        default:
            QFrame::keyPressEvent(event);
            return;
        }
        event->accept();
    }

private:
    // Counts the whole rows that fit in the view, but at least 1, so that the page keys still move
    // when less than a full row is visible.
    int pageSize() const
    {
        const int height = m_list->viewport()->height();
        if (height <= 0)
            return 1;
        return qBound(1, height / ZuvReportMenuList::kRowHeight, 100000);
    }

    // The one way to change the selection after construction. It cuts the index to the list, so
    // callers may pass values beyond either end, and then brings the list's highlight, the
    // keyboard focus and the scroll position in line with it.
    void select(int index)
    {
        const int n = int(m_items.size());
        if (n == 0)
            return;
        m_selected = qBound(0, index, n - 1);
        m_list->setSelectedIndex(m_selected);
        setFocus(Qt::OtherFocusReason);
        reveal();
    }

    // Scrolls just as far as needed to show the selected row whole, and not at all if it already
    // is. If rows were 40 high in a view of 400 at offset 0, row 12 would span 480 to 520, and the
    // offset would become 520 - 400 = 120. A row above the view becomes its top line instead.
    void reveal()
    {
        if (!isVisible() || m_items.isEmpty())
            return;
        QScrollBar* bar = m_list->verticalScrollBar();
        const int top = m_selected * ZuvReportMenuList::kRowHeight;
        const int visible = m_list->viewport()->height();
        int offset = bar->value();
        if (top < offset)
            offset = top;
        else if (top + ZuvReportMenuList::kRowHeight > offset + visible)
            offset = top + ZuvReportMenuList::kRowHeight - visible;
        bar->setValue(qBound(bar->minimum(), offset, bar->maximum()));
    }

    ZuvDialogSurface* m_surface;
    QStringList m_items;
    QScrollArea* m_title = nullptr;
    ZuvReportMenuList* m_list = nullptr;
    // Zero-based. It is also 0 when there are no items, so the item count is checked before it is
    // used as an answer.
    int m_selected = 0;
};

// The options question: one row of outlined buttons; the dialog holds the keyboard, the buttons
// only take clicks.
class ReportChoicesDialog : public QFrame
{
public:
    // Lays the options out as one horizontal strip inside a scroll area, so that many or long
    // options scroll sideways instead of widening the dialog past its maximum.
    ReportChoicesDialog(const QVariantMap& question, ZuvDialogSurface* surface)
        : QFrame(surface)
        , m_surface(surface)
        , m_items(texts(question.value(rq::kItems)))
        , m_allowEscape(!(question.value(rq::kAllowEscape).typeId() == QMetaType::Bool && !question.value(rq::kAllowEscape).toBool()))
    {
        setObjectName(QStringLiteral("zuvReportChoices"));
        setProperty("zuvDialogCard", true);
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        const QSize room = roomOf(surface);
        setMaximumWidth(int(room.width() * 0.8));
        setMaximumHeight(int(room.height() * 0.7));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(20);
        // The title gets the dialog's maximum height less 140: 60 for the margins and the spacing,
        // 80 for the button row. In a room 800 high that is 560 - 140 = 420.
        layout->addWidget(titleArea(question.value(rq::kTitle).toString(), int(room.height() * 0.7) - 140, this));
        m_row = new QScrollArea(this);
        m_row->setFrameShape(QFrame::NoFrame);
        m_row->setFocusPolicy(Qt::NoFocus);
        // The bar is shown permanently, so its height can be counted as a fixed part of the row's
        // minimum height below.
        m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* strip = new QWidget(m_row);
        auto* buttons = new QHBoxLayout(strip);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(10);
        for (int i = 0; i < m_items.size(); ++i) {
            auto* button = new QPushButton(m_items.at(i), strip);
            // Without focus of their own the buttons leave the arrow keys and Enter to the dialog,
            // even after a click.
            button->setFocusPolicy(Qt::NoFocus);
            button->setMinimumHeight(40);
            // The index is captured by value because the loop variable is gone when the click
            // comes; the answer is one-based, as with the keys.
            connect(button, &QPushButton::clicked, this, [this, i] { m_surface->finish(i + 1); });
            buttons->addWidget(button);
            m_buttons.append(button);
        }
        // The strip is handed over with its layout and buttons already in place, so the scroll
        // area can work from their sizes. Being resizable, it fills a wider viewport.
        m_row->setWidget(strip);
        m_row->setWidgetResizable(true);
        // Vertical scrolling is off, so the row must be high enough for a whole button, the scroll
        // bar under it and 4 pixels to spare; otherwise the buttons would be cut off.
        m_row->setMinimumHeight(strip->sizeHint().height() + m_row->horizontalScrollBar()->sizeHint().height() + 4);
        layout->addWidget(m_row);
        m_selected = initialIndex(question, int(m_items.size()));
        paintButtons();
        // Waits for the event loop, because reveal() reads button positions that are settled only
        // once the layout has run.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            reveal();
        });
    }

    // A scroll area limits its own size hint whatever it contains, so the wanted width is taken
    // from the strip itself, plus 40 for the two side margins of 20. In a room 1280 wide the
    // maximum is 1024: a strip of 700 asks for 740, while one of 1500 stops at 1024 and scrolls.
    QSize sizeHint() const override
    {
        const QSize hint = QFrame::sizeHint();
        const int wanted = m_row->widget()->sizeHint().width() + 40;
        return QSize(qMin(qMax(hint.width(), wanted), maximumWidth()), hint.height());
    }

    QList<QPushButton*> buttons() const { return m_buttons; }
    int selected() const { return m_selected; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int n = int(m_items.size());
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (n > 0) {
                // The selection wraps round at both ends. The remainder of a negative number is
                // negative in C++, hence the second addition of n: with 4 buttons, Left from 0
                // gives -1, then 3, and Right from 3 gives 4, then 0.
                m_selected = ((m_selected + (event->key() == Qt::Key_Right ? 1 : -1)) % n + n) % n;
                paintButtons();
                // New style sheets can call for a new layout, so the scrolling is put off to a
                // later turn of the event loop.
                QTimer::singleShot(0, this, [this] { reveal(); });
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat() && n > 0)
                m_surface->finish(m_selected + 1);
            break;
        case Qt::Key_Escape:
            // When Escape is not allowed the key is still accepted below, so it does not reach the
            // parent and close the dialog from there.
            if (!event->isAutoRepeat() && m_allowEscape)
                m_surface->finish(0);
            break;
        default:
            QFrame::keyPressEvent(event);
            return;
        }
        event->accept();
    }

private:
    // Restyles the whole row from the current table appearance, so the old highlight is cleared in
    // the same pass that sets the new one. It has to be called after each change of m_selected.
    void paintButtons()
    {
        const ZuvTableAppearance& look = ZuvTableAppearance::current();
        for (int i = 0; i < m_buttons.size(); ++i) {
            const bool on = i == m_selected;
            const QColor background = on ? look.selectedMenuColor() : look.menuColor();
            // The text colour follows the background's lightness, so it stays readable with
            // whatever menu colours are set: 127 gets white text, 128 the dark one.
            const QColor text = background.lightness() < 128 ? QColor(Qt::white) : QColor::fromRgba(0xFF1C1B1F);
            // The state is also kept as a property, so it can be read without taking the style
            // sheet apart.
            m_buttons[i]->setProperty("zuvHighlighted", on);
            m_buttons[i]->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %3; "
                                                       "border-radius: 6px; padding: 6px 16px; }")
                                            .arg(background.name(), text.name(), on ? QStringLiteral("#0D47A1") : QStringLiteral("#9E9E9E")));
        }
    }

    // Brings the middle of the selected button to the middle of the view as far as the scroll
    // range allows. A button centred at 900 in a view 600 wide asks for 900 - 300 = 600; the first
    // and last buttons usually end up against an edge instead.
    void reveal()
    {
        if (m_buttons.isEmpty())
            return;
        QPushButton* button = m_buttons.value(m_selected);
        const int centre = button->geometry().center().x();
        QScrollBar* bar = m_row->horizontalScrollBar();
        bar->setValue(qBound(bar->minimum(), centre - m_row->viewport()->width() / 2, bar->maximum()));
    }

    ZuvDialogSurface* m_surface;
    QStringList m_items;
    // Escape is switched off only by a real boolean false in the question. A missing key, a number
    // 0 or the text "false" leaves it on.
    bool m_allowEscape;
    QScrollArea* m_row = nullptr;
    QList<QPushButton*> m_buttons;
    int m_selected = 0;
};

// Opens a surface that a click beside the dialog does not dismiss. The builders given here capture
// their caller's locals by reference, so they must not be kept and run after this call has
// returned. The result is a QPointer because the surface can be destroyed while a coroutine is
// still waiting on it.
QPointer<ZuvDialogSurface> showModal(QWidget* context, const ZuvDialogBuilder& builder, bool showHelp = true)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = showHelp;
    return showZuvDialog(context, builder, options);
}

QLabel* selectableText(const QString& text, QWidget* parent, bool monospaced)
{
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(!monospaced);
    // Plain text keeps angle brackets and other markup in a message visible as typed instead of
    // being rendered.
    label->setTextFormat(Qt::PlainText);
    if (monospaced) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font comes with a size of its own; the label's size is put in its
        // place so that the body matches the other text.
        font.setPointSizeF(label->font().pointSizeF());
        label->setFont(font);
        // A fixed width gives the columns of the stop's values a steady wrapping point and fits
        // within the 800 that showStop allows the dialog.
        label->setFixedWidth(720);
        label->setWordWrap(true);
    }
    return label;
}

QString stopTitle(const QString& word, const QVariantMap& question)
{
    return word + QStringLiteral(" — ") + question.value(rq::kFile).toString() + QLatin1Char(':')
           + question.value(rq::kLine).toString();
}

// The default sentence stands in only for an absent message; one that is present but blank is
// shown as it is.
QString stopMessage(const QVariantMap& question)
{
    return question.contains(rq::kMessage) ? question.value(rq::kMessage).toString() : QStringLiteral("Izvršavanje je pauzirano.");
}

// A confirmation dialog of the stop at a BREAK or DEBUG statement: the stop's values in a monospaced
// body under the program file and line.
QPointer<ZuvDialogSurface> showStop(QWidget* context, const QString& word, const QVariantMap& question,
                                    const std::function<void(ZuvConfirmDialog*)>& actions)
{
    return showModal(context, [&](ZuvDialogSurface* parent) {
        auto* dialog = new ZuvConfirmDialog(parent);
        dialog->setKeyboardActions(true);
        dialog->setScrollable(true);
        dialog->setMaximumDialogWidth(800);
        dialog->setTitle(stopTitle(word, question));
        dialog->setContent(selectableText(stopMessage(question), dialog, true));
        // The caller adds its buttons here, and the values it attaches to them are what the
        // coroutine later reads as the result.
        actions(dialog);
        return dialog;
    });
}

// A dialog titled "ZUV" with the message and the given buttons.
QPointer<ZuvDialogSurface> showMessage(QWidget* context, const QString& message,
                                       const std::function<void(ZuvConfirmDialog*)>& actions)
{
    // Built like the stop dialog, but narrower and with the ordinary font, for running text rather
    // than columns of values.
    return showModal(context, [&](ZuvDialogSurface* parent) {
        auto* dialog = new ZuvConfirmDialog(parent);
        dialog->setKeyboardActions(true);
        dialog->setScrollable(true);
        dialog->setMaximumDialogWidth(640);
        dialog->setTitle(QStringLiteral("ZUV"));
        dialog->setContent(selectableText(message, dialog, false));
        actions(dialog);
        return dialog;
    });
}

// The picker used until another is put in its place. Extensions become one space-separated filter,
// so "pdf" and "xml" give "*.pdf *.xml". A blank path from the file dialog counts as a cancelled
// choice and is returned as nullopt.
QCoro::Task<std::optional<QString>> platformFilePicker(QWidget* context, QString title, QStringList extensions)
{
    QStringList masks;
    for (const QString& e : extensions)
        masks.append(QStringLiteral("*.") + e);
    const QString filter = masks.isEmpty() ? QString() : masks.join(QLatin1Char(' '));
    const QString path = zuvAskOpenFileName(context, title, filter);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

QCoro::Task<int> showZuvReportMenu(QWidget* context, QVariantMap question)
{
    QPointer<ZuvDialogSurface> surface
        = showModal(context, [&](ZuvDialogSurface* parent) { return new ReportMenuDialog(question, parent); });
    // An invalid result means the dialog closed without an answer; it is reported as 0, the same
    // as Escape.
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() ? result.toInt() : 0;
}

// Returns the one-based number of the chosen button. 0 can come back even when Escape is switched
// off, if the surface closes without a result.
QCoro::Task<int> showZuvReportChoices(QWidget* context, QVariantMap question)
{
    QPointer<ZuvDialogSurface> surface
        = showModal(context, [&](ZuvDialogSurface* parent) { return new ReportChoicesDialog(question, parent); });
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() ? result.toInt() : 0;
}

QCoro::Task<void> showZuvReportInfo(QWidget* context, QVariantMap question)
{
    QPointer<ZuvDialogSurface> surface = showModal(context, [&](ZuvDialogSurface* parent) {
        auto* dialog = new ZuvConfirmDialog(parent);
        dialog->setKeyboardActions(true);
        dialog->setScrollable(true);
        const QSize room = roomOf(parent);
        // In a room 1280 wide the box may take 960, which leaves 960 - 96 = 864 for the text.
        const int widest = int(room.width() * 0.75);
        dialog->setMaximumDialogWidth(widest);
        dialog->setMaximumHeight(int(room.height() * 0.6));
        const QString message = question.value(rq::kMessage).toString();
        QLabel* text = selectableText(message, dialog, false);
        // A wrapping label asks for hardly any width of its own: it is given its longest line, up
        // to what the box may take beside its margins, so that a short message stands on one line.
        const int textRoom = std::max(widest - kInfoMargins, 1);
        // The rectangle's height of 1 << 20 only has to exceed that of a real message, so that the
        // width alone decides where the lines break.
        const QRect lines = text->fontMetrics().boundingRect(QRect(0, 0, textRoom, 1 << 20), Qt::TextWordWrap, message);
        // The 2 extra pixels keep rounding from pushing the last word of the longest line onto a
        // new one.
        text->setMinimumWidth(std::min(lines.width() + 2, textRoom));
        dialog->setContent(text);
        dialog->addCloseAction(QStringLiteral("OK"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    }, false); // a bare message and its "OK": no help mark of its own beside the text
    // The answer is not read: the box has one button, and closing it in another way means the
    // same.
    co_await zuvDialogResult(surface);
}

// True continues the report and false stops it. A dialog that goes away without an answer counts
// as a stop, so execution does not resume without the user's word.
QCoro::Task<bool> showZuvReportBreak(QWidget* context, QVariantMap question)
{
    QPointer<ZuvDialogSurface> surface = showStop(context, QStringLiteral("BREAK"), question, [](ZuvConfirmDialog* dialog) {
        dialog->addCloseAction(QStringLiteral("Prekid"), false);
        dialog->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
    });
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

// Answers "next" to run one more line, or "close". At a breakpoint the closing button reads
// "Nastavi", otherwise "Zatvori", but both return the same "close", which is also the answer when
// the dialog ends without one.
QCoro::Task<QString> showZuvReportDebugCommand(QWidget* context, QVariantMap question)
{
    const bool breakpoint = question.value(rq::kBreakpoint).toBool();
    QPointer<ZuvDialogSurface> surface = showStop(context, QStringLiteral("DEBUG"), question, [&](ZuvConfirmDialog* dialog) {
        dialog->addCloseAction(breakpoint ? QStringLiteral("Nastavi") : QStringLiteral("Zatvori"), QStringLiteral("close"));
        dialog->addCloseAction(QStringLiteral("Sledeća linija"), QStringLiteral("next"), ZuvConfirmDialog::ActionStyle::Filled, true);
    });
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() ? result.toString() : QStringLiteral("close");
}

QCoro::Task<bool> showZuvReportPreview(QWidget* context, QVariantMap question, std::function<QString()> emailRecipient,
                                       std::optional<ZuvDesktopSession> session)
{
    // The document travels inside the question as base64 text, the same form in which
    // showZuvCmdPrompt returns a picked file.
    const QByteArray pdf = QByteArray::fromBase64(question.value(QStringLiteral("bytes")).toString().toLatin1());
    ZuvPdfOpenOptions options;
    options.closeLabel = QStringLiteral("Zatvori i nastavi");
    options.documentStyle = true;
    options.emailRecipient = std::move(emailRecipient);
    options.session = std::move(session);
    // The report should go on only after the user has closed the preview, so the awaited open is
    // asked to last until then. The function then answers true; a failure leaves it as an
    // exception.
    options.waitUntilClosed = true;
    const QString fileName = QStringLiteral("izvestaj.pdf");
    const QString title = QStringLiteral("Pregled dokumenta");
    co_await ZuvPdfDialog::open(pdf, context, fileName, title, options);
    co_return true;
}

// Collects the file extensions from a list of pairs whose second element holds the masks. The
// pairs ("Slike", "*.png;*.jpg") and ("PDF", "*.pdf") give png, jpg, pdf. Entries that are not
// lists or have fewer than two elements are passed over, and filters that are not a list give no
// extensions, which means no restriction.
QStringList zuvChoiceFileExtensions(const QVariant& filters)
{
    QStringList patterns;
    if (filters.typeId() == QMetaType::QVariantList || filters.typeId() == QMetaType::QStringList) {
        for (const QVariant& entry : filters.toList()) {
            const QVariantList pair = entry.toList();
            if ((entry.typeId() == QMetaType::QVariantList || entry.typeId() == QMetaType::QStringList) && pair.size() > 1)
                patterns.append(pair.at(1).toString());
        }
    }
    QStringList extensions;
    static const QRegularExpression kMask(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    for (const QString& pattern : patterns) {
        // A single "*.*" lifts the restriction for the whole question, whatever the other patterns
        // name.
        if (pattern.contains(QLatin1String("*.*")))
            return {};
        for (auto it = kMask.globalMatch(pattern); it.hasNext();) {
            const QString e = it.next().captured(1);
            // Order is kept and repeats are dropped, but the comparison is case-sensitive: "pdf"
            // and "PDF" both stay.
            if (!extensions.contains(e))
                extensions.append(e);
        }
    }
    return extensions;
}

// Hands out the one shared picker by reference, so assigning to the result replaces it for later
// prompts. It starts as platformFilePicker on the first call.
ZuvChoiceFilePicker& zuvChoiceFilePicker()
{
    static ZuvChoiceFilePicker picker = platformFilePicker;
    return picker;
}

namespace {

// The e-invoice window for a prompt, focused on the prepared XML the name points at.
QCoro::Task<void> openPrepared(QWidget* context, AppSession session, QString xml)
{
    // The opener is looked up through the widget context; where none is registered the prompt
    // fails with an exception instead of silently doing nothing.
    const auto* services = ZuvServices::find<ZuvEracPromptServices>(context);
    if (!services || !services->openPrepared)
        throw ZuvServices::missing(context, QStringLiteral("ZuvEracPromptServices.openPrepared"));
    // Works on its own copy, so the callable lives in this coroutine's frame while the window is
    // open and does not depend on the services object.
    const ZuvEracPreparedOpener opener = services->openPrepared;
    QWidget* topLevel = context ? context->window() : nullptr;
    // A path from which no name can be taken does not stop the window from opening; the focus is
    // then passed on blank.
    const QString focus = zuvPreparedXmlName(xml).value_or(QString());
    co_await opener(topLevel, session, focus);
}

// "Pripremljena dokumenta" of the ready dialog: the window opens over it, the dialog stays as it is;
// a failure is shown over the dialog.
QCoro::Task<void> openPreparedFromReady(QPointer<QWidget> dialog, AppSession session, QString xml)
{
    // C++ does not allow co_await inside a catch block, so the text is carried out of it and shown
    // afterwards.
    QString failure;
    // The click handler that starts this task does not wait for it, so a failure has to be caught
    // and shown here; nobody further up would report it.
    try {
        QCoro::Task<void> opening = openPrepared(dialog, session, xml);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        failure = zuvFailureText(e);
    }
    // The ready dialog may have been closed while the window was open; the QPointer is then null
    // and there is nothing left to show the message over.
    if (!failure.isEmpty() && dialog) {
        QCoro::Task<void> telling = ZuvConfirmDialog::inform(dialog, failure);
        co_await std::move(telling);
    }
}

// "Pošalji na SEF": the confirmation over the ready dialog; only its yes, while the ready dialog is
// still open, closes that dialog with the send.
QCoro::Task<void> confirmSend(QPointer<ZuvConfirmDialog> dialog, QString document, bool test)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(dialog, [&](ZuvDialogSurface* parent) {
        auto* confirm = new ZuvConfirmDialog(parent);
        confirm->setKeyboardActions(true);
        confirm->setMaximumDialogWidth(560);
        confirm->setTitle(QStringLiteral("Potvrda slanja"));
        // For document 15 in the test environment the question reads "Poslati račun 15 na testni
        // SEF?", so the user sees which system will receive the invoice.
        confirm->setText(QStringLiteral("Poslati račun ") + document + QStringLiteral(" na ")
                         + (test ? QStringLiteral("testni") : QStringLiteral("produkcioni")) + QStringLiteral(" SEF?"));
        confirm->addCloseAction(QStringLiteral("Odustani"), false, ZuvConfirmDialog::ActionStyle::Text, true);
        confirm->addCloseAction(QStringLiteral("Potvrdi slanje"), true, ZuvConfirmDialog::ActionStyle::Filled);
        return confirm;
    });
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant yes = co_await std::move(answering);
    // The ready dialog is checked again after the wait, since it can close in the meantime. The
    // confirmed flag goes into its result together with the action, so the receiver can tell a
    // confirmed send from a plain close.
    if (dialog && yes.isValid() && yes.toBool())
        dialog->closeWith(QVariantMap{{rq::kAction, QStringLiteral("send")}, {rq::kConfirmed, true}});
}

QCoro::Task<std::optional<QVariant>> showEracReady(QWidget* context, QVariantMap question, AppSession session)
{
    const QString document = question.value(rq::kDocument).toString();
    // Only the service code "D" selects the test environment; any other value, or none, is shown
    // and confirmed as production.
    const bool test = question.value(rq::kService).toString() == u"D";
    // The document to focus on is the explicit one if it is present and not null, otherwise the
    // XML this question is about.
    const QString focus = question.contains(rq::kFocusXml) && !question.value(rq::kFocusXml).isNull()
                              ? question.value(rq::kFocusXml).toString()
                              : question.value(rq::kXml).toString();
    QPointer<ZuvDialogSurface> surface = showModal(context, [&](ZuvDialogSurface* parent) {
        auto* dialog = new ZuvConfirmDialog(parent);
        dialog->setKeyboardActions(true);
        dialog->setMaximumDialogWidth(640);
        dialog->setTitle(QStringLiteral("eRačun je pripremljen"));
        auto* content = new QWidget(dialog);
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        const auto line = [&](const QString& text) {
            auto* label = new QLabel(text, content);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            lines->addWidget(label);
        };
        line(QStringLiteral("Dokument: ") + document);
        // The file name can be selected with the mouse, so it can be copied out of the dialog.
        lines->addWidget(selectableText(question.value(rq::kFilename).toString(), content, false));
        line(QStringLiteral("PIB primaoca: ") + question.value(rq::kRecipient).toString());
        line(test ? QStringLiteral("SEF — testno okruženje") : QStringLiteral("SEF — produkcija"));
        line(QStringLiteral("XML i prilozi su sačuvani. Račun još nije poslat."));
        dialog->setContent(content);
        // For a firm open read-only the button is left out, in line with showZuvCmdPrompt, which
        // refuses the prepared-documents prompt for such a session.
        if (!session.firmReadOnly) {
            QPushButton* prepared = dialog->addAction(QStringLiteral("Pripremljena dokumenta"));
            // The values are captured by copy because the click comes long after this builder has
            // returned. The returned task is not kept: a QCoro task starts at once and runs on
            // without its handle.
            QObject::connect(prepared, &QAbstractButton::clicked, dialog, [dialog, session, focus] {
                openPreparedFromReady(dialog, session, focus);
            });
        }
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariantMap{{rq::kAction, QStringLiteral("close")}});
        // This is a plain action, not a closing one: the dialog has to stay open under the
        // confirmation, and confirmSend closes it only after a yes.
        QPushButton* send = dialog->addAction(QStringLiteral("Pošalji na SEF"), ZuvConfirmDialog::ActionStyle::Filled, true);
        QObject::connect(send, &QAbstractButton::clicked, dialog, [dialog, document, test] {
            confirmSend(dialog, document, test);
        });
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    const QVariant result = co_await std::move(closing);
    co_return result.isValid() ? std::optional<QVariant>(result) : std::nullopt;
}

} // namespace

std::optional<QString> zuvPreparedXmlName(const QString& path)
{
    return preparedXmlName(path);
}

// Answers one prompt of a running command. A nullopt means the user left without answering, while
// a question that cannot be carried out throws ZuvError, so the caller can tell the two apart. The
// form of the value depends on the kind: a map for files, options, keys and e-invoices, a plain
// bool for messages and yes/no questions.
QCoro::Task<std::optional<QVariant>> showZuvCmdPrompt(QWidget* context, QVariantMap question, AppSession session)
{
    const QString kind = question.value(rq::kKind).toString();
    if (kind == rq::kChoiceFile) {
        const QString title = QStringLiteral("Izaberite prilog");
        const QStringList extensions = zuvChoiceFileExtensions(question.value(rq::kFilters));
        // Goes through the replaceable picker, so a substitute set earlier is used here as well.
        auto pickerTask = zuvChoiceFilePicker()(context, title, extensions);
        const std::optional<QString> path = co_await pickerTask;
        if (!path)
            co_return std::nullopt;
        QFile file(*path);
        // An unreadable file throws instead of returning nullopt, which would look as if the user
        // had cancelled.
        if (!file.open(QIODevice::ReadOnly))
            throw ZuvError(QStringLiteral("Izabrani fajl nije dostupan"));
        // The file is read whole into memory and encoded as base64, about a third larger, so that
        // its bytes can pass as text in the answer.
        const QByteArray bytes = file.readAll();
        co_return QVariant(QVariantMap{{rq::kName, QFileInfo(*path).fileName()}, {QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64())}});
    }
    if (kind == rq::kEracPrepared) {
        if (session.firmReadOnly)
            throw ZuvError(QStringLiteral("Pregled pripremljenih eRačuna nije dostupan"));
        QCoro::Task<void> opening = openPrepared(context, session, question.value(rq::kFocusXml).toString());
        co_await std::move(opening);
        // This kind has no choice to report, so once the window's task has finished the answer is
        // a fixed "close".
        co_return QVariant(QVariantMap{{rq::kAction, QStringLiteral("close")}});
    }
    if (kind == rq::kEracReady) {
        QCoro::Task<std::optional<QVariant>> asking = showEracReady(context, question, session);
        co_return co_await std::move(asking);
    }
    if (kind == rq::kKeyboard) {
        // The keyboard tracker has to be in place before it is asked. No dialog is shown: the
        // answer is a snapshot of Shift, Ctrl and Alt at this moment.
        ZuvKeyboardState::ensureInstalled();
        const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiers();
        co_return QVariant(QVariantMap{{rq::kShift, held.testFlag(Qt::ShiftModifier)},
                                       {rq::kCtrl, held.testFlag(Qt::ControlModifier)},
                                       {rq::kAlt, held.testFlag(Qt::AltModifier)}});
    }
    if (kind == rq::kChoiceOptions) {
        const QVariant items = question.value(rq::kItems);
        const QVariantList list = items.toList();
        // Checked strictly before the dialog is built, because the dialog itself would turn
        // numbers into button texts and would open without a single button for an empty list.
        const bool valid = (items.typeId() == QMetaType::QVariantList || items.typeId() == QMetaType::QStringList) && !list.isEmpty()
                           && std::all_of(list.cbegin(), list.cend(), [](const QVariant& v) { return v.typeId() == QMetaType::QString; });
        if (!valid)
            throw ZuvError(QStringLiteral("Neispravne CMD opcije"));
        const int selected = co_await showZuvReportChoices(context, question);
        // The number is one-based, so the command receives 0 when the options were left without a
        // choice.
        co_return QVariant(QVariantMap{{rq::kSelected, selected}});
    }
    if (kind == rq::kInfo) {
        QPointer<ZuvDialogSurface> surface = showMessage(context, question.value(rq::kMessage).toString(), [](ZuvConfirmDialog* dialog) {
            dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        });
        const QVariant result = co_await zuvDialogResult(surface);
        // Acknowledging the message gives true; a dialog that closed without its button gives
        // nullopt.
        co_return result.isValid() ? std::optional<QVariant>(true) : std::nullopt;
    }
    if (kind == rq::kChoice) {
        // The question's default decides which of the two buttons gets the last flag, so exactly
        // one of them carries it.
        const bool yesFirst = question.value(rq::kDefault).toBool();
        QPointer<ZuvDialogSurface> surface = showMessage(context, question.value(rq::kMessage).toString(), [&](ZuvConfirmDialog* dialog) {
            dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, !yesFirst);
            dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, yesFirst);
        });
        const QVariant result = co_await zuvDialogResult(surface);
        // "Ne" is an answer, false, and is kept apart from closing without a choice, which is
        // nullopt.
        co_return result.isValid() ? std::optional<QVariant>(result.toBool()) : std::nullopt;
    }
    // Reached by a kind that none of the branches above took, including a missing one; the kind is
    // put in the message so that the failing command can be found.
    throw ZuvError(QStringLiteral("Nepodržana CMD poruka: ") + kind);
}

} // namespace zuv
