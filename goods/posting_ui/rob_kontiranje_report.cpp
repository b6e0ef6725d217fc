/*
 * Presents the result of a prepared posting run in a modal dialog and returns whether the user
 * accepted it. The constructor sorts run messages from those already shown under documents or
 * orders and builds two tabs, one with the report and one with a table of entries. Expansion state
 * lives in two sets and the filter in a check box; every change to them ends in rebuild(), which
 * throws the list away and makes it anew from the stored result. Accepting and discarding share
 * one closing flag, so the decision is emitted at most once. The coroutine at the end wraps the
 * widget in a dialog and turns that decision into a bool.
 */
#include "goods/posting_ui/rob_kontiranje_report.h"

#include "app/desktop/zuv_native_preview.h"
#include "goods/posting/rob_kontiranje_engine.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_button_focus.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace {

// Doubles as a marker: label() compares its style argument with this text to pick the smaller
// error font.
const QString kErrorStyle = QStringLiteral("color: #c62828;");

// Formats a record field with two decimals whatever type it holds. A nil value prints as a
// default-constructed ZuvNumber, so the column never has a blank cell for it.
QString amount(const ZuvValue& value)
{
    if (value.isNil())
        return ZuvNumber().fixed(2);
    if (value.isNumber())
        return value.number().fixed(2);
    // A value that is neither nil nor a number goes through the engine's own conversion. If that
    // throws ZuvError, the text is shown as it stands, so an unreadable amount stays visible
    // instead of breaking the whole report.
    try {
        return RobKontiranjeEngine::n(value).fixed(2);
    } catch (const ZuvError&) {
        return RobKontiranjeEngine::s(value);
    }
}

QLabel* label(const QString& text, QWidget* parent, const QString& style = {}, bool mono = false, bool selectable = true)
{
    auto* l = new QLabel(text, parent);
    // Monospaced texts are lined up in columns and carry their own line breaks, so wrapping would
    // spoil them; all other labels wrap.
    l->setWordWrap(!mono);
    // Error lines and the monospaced texts are 13 where the program's text is 14.
    if (mono) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The fixed system font has its own default size. Only the point size is taken from the
        // design font, so the monospaced family is kept.
        font.setPointSizeF(zuvDesignFont(l->font(), 13).pointSizeF());
        l->setFont(font);
    } else if (style == kErrorStyle) {
        zuvSetDesignFont(l, 13);
    }
    // The style sheet goes on after the font is chosen; an empty style leaves the label without a
    // style sheet of its own.
    if (!style.isEmpty())
        l->setStyleSheet(style);
    if (selectable)
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return l;
}

QLabel* errorLabel(const QString& text, QWidget* parent)
{
    return label(text, parent, kErrorStyle);
}

// The disclosure of an order or a document: open points down, closed to the right.
QToolButton* toggle(bool expanded, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(zuvIcon(expanded ? ZuvIcon::ExpandMore : ZuvIcon::ChevronRight));
    b->setAutoRaise(true);
    return b;
}

} // namespace

RobKontiranjeReport::RobKontiranjeReport(AppSession session, PostingResult result, QWidget* parent)
    : QFrame(parent)
    , m_session(std::move(session))
    , m_result(std::move(result))
{
    // What the list shows beside the documents and orders: the run's own messages and errors.
    QSet<QString> documentText, documentErrors;
    for (const PostingDocument& d : m_result.documents) {
        for (const QString& m : d.messages)
            documentText.insert(m);
        for (const QString& e : d.errors)
            documentErrors.insert(e);
    }
    QStringList summary;
    // A run message reaches the summary only if no document carries it, it is not also an error,
    // and it is not the summary of an order. A message found both in the run and in one document
    // is therefore left out here.
    for (const QString& m : m_result.messages) {
        const bool orderSummary = std::any_of(m_result.orders.begin(), m_result.orders.end(),
                                              [&](const PostingOrder& o) { return o.summary == m; });
        if (!documentText.contains(m) && !m_result.errors.contains(m) && !orderSummary)
            summary << m;
    }
    m_summary = summary.join(u'\n');
    // Errors that belong to a document or an order are shown beside it, so only the rest become
    // global. An error that no document lists but that stands among an order's messages is skipped
    // as well.
    for (const QString& e : m_result.errors) {
        const bool ofOrder = std::any_of(m_result.orders.begin(), m_result.orders.end(),
                                         [&](const PostingOrder& o) { return o.messages.contains(e); });
        if (!documentErrors.contains(e) && !ofOrder)
            m_globalErrors << e;
    }

    // The button the keys are on stands out in the strong focus colour, the whole report over.
    auto* body = new QWidget(this);
    // The focus wrapper is the sole item of the outer layout and holds body. Widgets below are
    // created with this or a tab as parent; those added to body's layout are reparented to body by
    // Qt.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ZuvButtonFocus(body, this));
    auto* layout = new QVBoxLayout(body);
    // The count covers all errors of the run, including those the list shows under documents and
    // orders, so it can exceed the number of global error lines.
    if (!m_result.errors.isEmpty())
        layout->addWidget(errorLabel(QStringLiteral("Priprema ima %1 grešaka. Prihvatanje je blokirano.")
                                         .arg(m_result.errors.size()),
                                     this));
    layout->addWidget(label(QStringLiteral("Poslovne tabele nisu menjane. Upis sledi tek posle prihvatanja."), this, {},
                            false, false));

    m_tabs = new QTabWidget(this);
    auto* report = new QWidget(m_tabs);
    auto* reportLayout = new QVBoxLayout(report);
    // The filter and the toggle button exist only when there are documents. rebuild() tests both
    // pointers for null, and without the check box it shows all orders.
    if (!m_result.documents.empty()) {
        auto* row = new QHBoxLayout;
        m_toggleAll = new QPushButton(report);
        m_toggleAll->setObjectName(QStringLiteral("posting-toggle-all"));
        m_problemsOnly = new QCheckBox(QStringLiteral("Samo problematični dokumenti"), report);
        // Set before the signal is connected. Otherwise toggled would call rebuild() here, while
        // the scroll area it fills has not been created yet.
        m_problemsOnly->setChecked(true);
        row->addWidget(m_toggleAll);
        row->addWidget(m_problemsOnly);
        row->addStretch(1);
        reportLayout->addLayout(row);
        connect(m_problemsOnly, &QCheckBox::toggled, this, [this] { rebuild(); });
        connect(m_toggleAll, &QPushButton::clicked, this, [this] {
            // The button's caption is its state: rebuild() sets it, and this comparison decides
            // between closing and opening. The literal must stay identical to the one in
            // rebuild(), or the button could only ever open.
            if (m_toggleAll->text() == u"Sakrij sve") {
                m_expandedOrders.clear();
                m_expandedDocuments.clear();
            } else {
                // With the filter on, only the documents and orders it lets through are opened.
                // Those already open but hidden keep their state and appear open once the filter
                // is switched off.
                const bool all = !m_problemsOnly->isChecked();
                for (size_t i = 0; i < m_result.documents.size(); ++i) {
                    // Documents are remembered by their index in m_result.documents, so that
                    // vector must keep its order for as long as the report lives.
                    if (all || problem(m_result.documents[i]))
                        m_expandedDocuments.insert(int(i));
                }
                for (const PostingOrder& o : m_result.orders) {
                    if (all || orderVisibleWithProblemsOnly(o))
                        m_expandedOrders.insert(o.nalog);
                }
            }
            rebuild();
        });
    }
    m_scroll = new QScrollArea(report);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reportLayout->addWidget(m_scroll, 1);
    m_tabs->addTab(report, QStringLiteral("Izveštaj"));

    m_grid = new ZuvTable(m_tabs);
    ZuvTableConfig config;
    // Keys are plain Latin-1 and must match those used for the row maps below. Titles are decoded
    // as UTF-8 because some contain letters such as ž. Money columns are right-aligned.
    const auto column = [](const char* key, const char* title, double width, bool money = false) {
        ZuvTableColumn c;
        c.key = QLatin1String(key);
        c.title = QString::fromUtf8(title);
        c.width = width;
        if (money)
            c.align = Qt::AlignRight | Qt::AlignVCenter;
        return c;
    };
    config.columns = {column("VNAL", "Vrsta naloga", 100), column("NALOG", "Broj naloga", 100), column("KONTO", "Konto", 100),
                      column("SUBANAL", "Subanalitika", 100), column("SIFOJ", "OJ", 70),
                      column("DUG", "Duguje", 110, true), column("POT", "Potražuje", 110, true),
                      column("BRDOK", "Dokument", 150)};
    config.rowActions = {};
    QList<ZuvTableRow> rows;
    for (const ZuvRecord& e : m_result.entries) {
        QVariantMap row;
        for (const char* key : {"VNAL", "NALOG", "KONTO", "SUBANAL", "SIFOJ", "BRDOK"})
            row.insert(QLatin1String(key), RobKontiranjeEngine::s(RobKontiranjeEngine::field(e, QString::fromLatin1(key))));
        // Amounts are stored in the row as finished text, so the table shows the same two decimals
        // as the report tab.
        row.insert(QStringLiteral("DUG"), amount(RobKontiranjeEngine::field(e, u"DUG")));
        row.insert(QStringLiteral("POT"), amount(RobKontiranjeEngine::field(e, u"POT")));
        rows.append(row);
    }
    ZuvTableParams params;
    // The entries are for reading only; the user can accept or discard them as a whole but not
    // change them here.
    params.editable = false;
    m_grid->build(std::move(rows), std::move(config), std::move(params));
    m_tabs->addTab(m_grid, QStringLiteral("Pripremljeni stavovi"));
    layout->addWidget(m_tabs, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_discard = new QPushButton(QStringLiteral("Odbaci"), this);
    m_accept = new QPushButton(QStringLiteral("Prihvati kontiranje"), this);
    m_accept->setEnabled(m_result.canAccept());
    actions->addWidget(m_discard);
    actions->addWidget(m_accept);
    layout->addLayout(actions);
    connect(m_discard, &QPushButton::clicked, this, &RobKontiranjeReport::discard);
    // The closing flag is set before the signal goes out, so a second click or an Escape during
    // the closing finds it set and does nothing. Acceptance is tested again here, besides the
    // button being disabled.
    connect(m_accept, &QPushButton::clicked, this, [this] {
        if (!m_closing && m_result.canAccept()) {
            m_closing = true;
            emit decided(true);
        }
    });
    rebuild();
}

// Focus is set from a zero timer, after the events of showing have been handled, and lands on
// accept when the result can be accepted, otherwise on discard. The flag is tested because a
// decision may have been made in between.
void RobKontiranjeReport::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    QPointer<RobKontiranjeReport> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_closing)
            (self->m_result.canAccept() ? self->m_accept : self->m_discard)->setFocus(Qt::OtherFocusReason);
    });
}

// Escape discards, and either Enter key clicks the focused button. Only Alt and Meta count as
// modifiers here, so the keypad's Enter, which arrives with the keypad modifier, works like the
// main one.
void RobKontiranjeReport::keyPressEvent(QKeyEvent* event)
{
    const bool modifier = event->modifiers() & (Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape && !modifier) {
        event->accept();
        discard();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !modifier) {
        // Only an enabled button consumes the key; with focus elsewhere the event goes on to
        // QFrame.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled()) {
            event->accept();
            button->click();
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

// Shared by the button, the Escape key and the dialog's escape handler, which may fire for the
// same closing; the flag lets just the first one emit.
void RobKontiranjeReport::discard()
{
    if (m_closing)
        return;
    m_closing = true;
    emit decided(false);
}

// A document is a problem when it has errors or its two sides differ. With dug 100 and pot 80 it
// counts as one even without any error text.
bool RobKontiranjeReport::problem(const PostingDocument& document)
{
    return !document.errors.isEmpty() || document.dug() != document.pot();
}

// Keeps an order in the filtered view if its own sides differ, if it has any message at all, or if
// one of its documents is a problem. The last case keeps such a document reachable, since
// documents are drawn only under their order.
bool RobKontiranjeReport::orderVisibleWithProblemsOnly(const PostingOrder& order) const
{
    const bool withProblem = std::any_of(m_result.documents.begin(), m_result.documents.end(), [&](const PostingDocument& d) {
        return documentOrder(d) == order.nalog && problem(d);
    });
    return order.dug != order.pot || !order.messages.isEmpty() || withProblem;
}

// Gives the key that ties a document to PostingOrder::nalog. The document's own order wins, then
// NALOG of its first line; a document with neither yields an empty string.
QString RobKontiranjeReport::documentOrder(const PostingDocument& document) const
{
    if (!document.order.isEmpty())
        return document.order;
    return document.lines.empty() ? QString()
                                  : RobKontiranjeEngine::s(RobKontiranjeEngine::field(document.lines.front(), u"NALOG"));
}

// Collects the non-empty label texts of the list as last rebuilt, so collapsed parts and filtered
// items are missing. The texts are raw, and order headings therefore include their HTML tags.
QStringList RobKontiranjeReport::reportTexts() const
{
    QStringList texts;
    if (!m_list)
        return texts;
    for (QLabel* l : m_list->findChildren<QLabel*>()) {
        if (!l->text().isEmpty())
            texts << l->text();
    }
    return texts;
}

// Draws one document into the layout of its order. It relies on rebuild() having already set
// m_list to the new widget, which becomes the parent of everything made here. Errors are shown
// even when the document is closed.
void RobKontiranjeReport::addDocument(QVBoxLayout* orderList, int position)
{
    // A document's item stands indented under its order.
    auto* list = new QVBoxLayout;
    list->setContentsMargins(24, 0, 0, 0);
    orderList->addLayout(list);
    const PostingDocument& d = m_result.documents[size_t(position)];
    const bool expanded = m_expandedDocuments.contains(position);
    auto* head = new QHBoxLayout;
    QToolButton* t = toggle(expanded, m_list);
    t->setObjectName(QStringLiteral("posting-document-%1").arg(position));
    t->setToolTip(expanded ? QStringLiteral("Sakrij stavove") : QStringLiteral("Prikaži stavove"));
    connect(t, &QToolButton::clicked, this, [this, position] {
        // QSet::remove returns true if the value was present, so a single call closes an open
        // document and a false result leads to opening it.
        if (!m_expandedDocuments.remove(position))
            m_expandedDocuments.insert(position);
        rebuild();
    });
    head->addWidget(t);
    QLabel* title = label(d.title, m_list, QStringLiteral("font-weight: 600;"), false, false);
    head->addWidget(title, 1);
    list->addLayout(head);
    for (const QString& e : d.errors)
        list->addWidget(errorLabel(e, m_list));
    if (expanded) {
        QStringList block;
        for (const ZuvRecord& l : d.lines)
            block << RobKontiranjeEngine::s(RobKontiranjeEngine::field(l, u"KONTO")) + QStringLiteral(" / ")
                         + RobKontiranjeEngine::s(RobKontiranjeEngine::field(l, u"SUBANAL")) + QStringLiteral("   ")
                         + amount(RobKontiranjeEngine::field(l, u"DUG")) + QStringLiteral("   ")
                         + amount(RobKontiranjeEngine::field(l, u"POT"));
        for (const QString& m : d.messages) {
            // Only messages about a document having nothing or being skipped are repeated in the
            // block. The match is on the wording itself, so changing those texts where they are
            // produced would make them vanish here.
            if (m.startsWith(QStringLiteral("Dokument nema")) || m.contains(QStringLiteral(": preskocen")))
                block << m;
        }
        // Shown only when lines, errors and messages are all empty. If there are messages but none
        // passed the test above, the block stays empty and no label is added.
        if (d.lines.empty() && d.errors.isEmpty() && d.messages.isEmpty())
            block << QStringLiteral("Bez pripremljenih stavova.");
        if (!block.isEmpty())
            list->addWidget(label(block.join(u'\n'), m_list, {}, true));
    }
    // An unbalanced document shows its totals even when closed, so the difference is visible
    // without opening it. A balanced one shows them only when open.
    if (!d.lines.empty() && (expanded || d.dug() != d.pot())) {
        // The difference follows the totals on their line, as the order's does.
        auto* line = new QHBoxLayout;
        QLabel* total = label(QStringLiteral("Ukupno dokument: D %1 / P %2").arg(d.dug().fixed(2), d.pot().fixed(2)), m_list, {}, true);
        total->setObjectName(QStringLiteral("posting-document-total-%1").arg(position));
        line->addWidget(total);
        if (d.dug() != d.pot()) {
            // The difference is dug minus pot: 100 against 80 gives 20.00, and the reverse gives a
            // negative amount.
            QLabel* difference = label(QStringLiteral("   Razlika ") + (d.dug() - d.pot()).fixed(2), m_list, kErrorStyle, true);
            difference->setObjectName(QStringLiteral("posting-document-difference-%1").arg(position));
            line->addWidget(difference);
        }
        line->addStretch(1);
        list->addLayout(line);
    }
}

// Makes the whole list again from m_result, the filter and the expansion sets. It must run after
// any change to these, and it needs m_scroll to exist. Because the old widgets are discarded,
// nothing worth keeping may be stored in them.
void RobKontiranjeReport::rebuild()
{
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    m_list = new QWidget;
    auto* list = new QVBoxLayout(m_list);
    list->setAlignment(Qt::AlignTop);
    const bool problemsOnly = m_problemsOnly && m_problemsOnly->isChecked();

    // Sorting works on a copy, so the result keeps its own order. The comparison is by text, which
    // puts "10" before "9"; equal numbers keep their relative order.
    std::vector<PostingOrder> orders = m_result.orders;
    std::stable_sort(orders.begin(), orders.end(), [](const PostingOrder& a, const PostingOrder& b) { return a.nalog < b.nalog; });
    // These pointers lead into the sorted copy, so they are taken only after sorting, and the copy
    // must not be changed while they are in use.
    std::vector<const PostingOrder*> visible;
    for (const PostingOrder& o : orders) {
        if (!problemsOnly || orderVisibleWithProblemsOnly(o))
            visible.push_back(&o);
    }
    std::vector<int> listed;
    for (size_t i = 0; i < m_result.documents.size(); ++i) {
        if (!problemsOnly || problem(m_result.documents[i]))
            listed.push_back(int(i));
    }
    if (m_toggleAll) {
        // With nothing visible, for example when the filter finds no problem, the caption offers
        // opening. Otherwise each visible order and each listed document must be open before it
        // offers hiding; one closed item is enough to switch it back.
        const bool allOpen = !visible.empty()
                             && std::all_of(visible.begin(), visible.end(),
                                            [&](const PostingOrder* o) { return m_expandedOrders.contains(o->nalog); })
                             && std::all_of(listed.begin(), listed.end(), [&](int i) { return m_expandedDocuments.contains(i); });
        m_toggleAll->setText(allOpen ? QStringLiteral("Sakrij sve") : QStringLiteral("Prikaži sve"));
    }

    if (!m_summary.isEmpty())
        list->addWidget(label(m_summary, m_list, {}, true));
    for (const QString& e : m_globalErrors)
        list->addWidget(errorLabel(e, m_list));

    for (const PostingOrder* o : visible) {
        const bool expanded = m_expandedOrders.contains(o->nalog);
        auto* head = new QHBoxLayout;
        QToolButton* t = toggle(expanded, m_list);
        t->setObjectName(QStringLiteral("posting-order-toggle-") + o->nalog);
        // The handler keeps its own copy of the key, because o points into a vector that is gone
        // when rebuild() returns.
        const QString key = o->nalog;
        connect(t, &QToolButton::clicked, this, [this, key] {
            if (!m_expandedOrders.remove(key))
                m_expandedOrders.insert(key);
            rebuild();
        });
        head->addWidget(t);
        QString text = QStringLiteral("<b>Nalog %1/%2: D %3 / P %4</b>")
                           .arg(o->vnal.trimmed().toHtmlEscaped(), o->nalog.trimmed().toHtmlEscaped(), o->dug.fixed(2),
                                o->pot.fixed(2));
        if (o->dug != o->pot)
            text += QStringLiteral("<span style=\"color:#c62828\">&nbsp;&nbsp;&nbsp;Razlika %1</span>").arg((o->dug - o->pot).fixed(2));
        QLabel* total = label(text, m_list, {}, true);
        total->setTextFormat(Qt::RichText);
        total->setObjectName(QStringLiteral("posting-order-%1-%2").arg(o->vnal, o->nalog));
        head->addWidget(total);
        const bool documentErrors = std::any_of(m_result.documents.begin(), m_result.documents.end(), [&](const PostingDocument& d) {
            return documentOrder(d) == o->nalog && !d.errors.isEmpty();
        });
        // The run gives an order that does not balance exactly one message of its own, which the
        // difference shown beside it already says: any further message is a problem of its own.
        const bool otherMessage = o->messages.size() > (o->dug != o->pot ? 1 : 0);
        // An order with dug 100, pot 80 and one message gets no mark, as 1 is not above 1. A
        // second message brings the mark, and so does a single message on a balanced order, where
        // the limit is 0.
        if (documentErrors || otherMessage) {
            QLabel* mark = label(QStringLiteral("   Problem u kontiranju"), m_list, kErrorStyle, false, false);
            mark->setObjectName(QStringLiteral("posting-order-problem-") + o->nalog);
            // label() turned wrapping on for this non-monospaced text. It is switched off before
            // the size hint is read, so the minimum width fits the text on one line.
            mark->setWordWrap(false);
            // The mark keeps its whole text; the order's totals beside it give way.
            mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            mark->setMinimumWidth(mark->sizeHint().width());
            total->setMinimumWidth(0);
            head->addWidget(mark);
        }
        // The mark follows the totals on their line, as the difference does.
        head->addStretch(1);
        list->addLayout(head);
        if (expanded) {
            auto* under = new QVBoxLayout;
            under->setContentsMargins(24, 0, 0, 0);
            list->addLayout(under);
            for (const QString& m : o->messages)
                under->addWidget(errorLabel(m, m_list));
            // Goes through the filtered indexes, so an open order shows only its problem documents
            // while the filter is on.
            for (int i : listed) {
                if (documentOrder(m_result.documents[size_t(i)]) == o->nalog)
                    addDocument(under, i);
            }
        }
    }
    // QScrollArea deletes its previous widget when given a new one, which disposes of the old
    // list. The new list is handed over after its layout is in place, as setWidget requires.
    m_scroll->setWidget(m_list);
    // Puts back the position read at the start, so opening one item does not jump to the top. If
    // the new list is shorter, the scroll bar limits the value to its range.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Shows the report in a dialog and suspends until it is finished. A click outside does not close
// it, so the user has to decide.
QCoro::Task<bool> RobKontiranjeReport::open(QWidget* context, AppSession session, PostingResult result)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            // The result is moved out of the coroutine's parameter, so this builder can serve for
            // one dialog only.
            auto* report = new RobKontiranjeReport(session, std::move(result));
            ZuvResizableAlertConfig config;
            config.session = zuvDesktopSession(session);
            config.geometryId = QStringLiteral("rob.kontiranje.report");
            config.title = QStringLiteral("Izveštaj o pripremljenom kontiranju");
            config.size = QSizeF(900, 620);
            // Escape caught by the dialog frame takes the same path as the discard button, so it
            // too passes the closing flag.
            config.onEscape = [report] { report->discard(); };
            auto* dialog = new ZuvResizableAlertDialog(parent, config, report);
            QObject::connect(report, &RobKontiranjeReport::decided, parent, [parent](bool accepted) { parent->finish(accepted); });
            return dialog;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await waiting;
    // A dialog that ends without an answer gives an invalid QVariant, which counts as not
    // accepted.
    co_return answer.isValid() && answer.toBool();
}

} // namespace zuv
