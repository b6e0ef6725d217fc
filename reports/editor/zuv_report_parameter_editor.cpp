/*
 * Edits a parameter definition as a list of JSON records, with a tickable catalogue on the left
 * and one card per record on the right. load() has the text decoded into m_items, the fields,
 * boxes and buttons then change that list directly, and save() sends it back to be encoded and
 * emits the resulting text. m_items is the source for both panes: rebuildItems() and
 * rebuildCatalog() make their widgets anew from it and end in refresh(), which derives what can be
 * used from m_busy and m_loaded. showZuvParameterEditor() puts the widget in a dialog and awaits
 * the answer.
 */
#include "reports/editor/zuv_report_parameter_editor.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zuv {

namespace {

QString kindOf(const QJsonObject& item)
{
    return item.value(QStringLiteral("kind")).toString();
}

// Any kind other than "custom" and "raw", an empty one included, is named as a mark, in step with
// the last branch of rebuildItems().
QString kindName(const QString& kind)
{
    if (kind == u"custom")
        return QStringLiteral("Slobodna definicija");
    if (kind == u"raw")
        return QStringLiteral("Postojeći izraz");
    return QStringLiteral("Oznaka parametra");
}

// A text field of one to three lines that grows with its text.
class CompactField : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // With a line spacing of 17, a document margin of 4 and a frame width of 1, two lines give 34
    // + 10 + 2 = 46 pixels.
    QSize sizeHint() const override
    {
        // Blocks are the lines the user ended, not the wrapped ones, so one long wrapped line
        // still counts as one.
        const int lines = std::clamp(int(document()->blockCount()), 1, 3);
        // The lines with the document's margins and the frame: the last line is never cut.
        const int margins = int(std::ceil(document()->documentMargin() * 2)) + frameWidth() * 2;
        return {QPlainTextEdit::sizeHint().width(), fontMetrics().lineSpacing() * lines + margins + 2};
    }
    // Without it the layout keeps the scroll area's own minimum, three lines and more for one.
    QSize minimumSizeHint() const override { return {QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()}; }
};

} // namespace

// Only builds the widgets. The closing refresh() finds m_busy true and m_loaded false, so the
// buttons stay off until load() has been called and has finished.
ZuvReportParameterEditor::ZuvReportParameterEditor(QString text, ZuvEditorRequest request, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_request(std::move(request))
{
    setObjectName(QStringLiteral("parameterEditor"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Parametri izveštaja — SetParam_I"), this);
    title->setObjectName(QStringLiteral("parameterTitle"));
    zuvSetDesignFont(title, 20);
    top->addWidget(title, 1);
    m_close = new QPushButton(this);
    zuvSetIconOnly(m_close, ZuvIcon::Close, QStringLiteral("Zatvori"));
    m_close->setToolTip(QStringLiteral("Zatvori"));
    connect(m_close, &QPushButton::clicked, this, &ZuvReportParameterEditor::cancelled);
    top->addWidget(m_close);
    layout->addLayout(top);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    layout->addWidget(m_progress);
    auto* note = new QLabel(QStringLiteral("Oznake su iz DB.PRG. Izabrani parametri su desno, po redosledu unosa. Podrška za unos pri "
                                           "pokretanju zavisi od emulatora."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("parameterError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #C62828"));
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);

    auto* panes = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("parameterSearch"));
    m_search->setPlaceholderText(QStringLiteral("Pronađi oznaku"));
    // The filter changes only which boxes are made: a chosen mark that is filtered out of sight
    // keeps its record in m_items.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& typed) {
        m_filter = typed.toLower();
        rebuildCatalog();
    });
    left->addWidget(m_search);
    auto* catalogScroll = new QScrollArea(this);
    catalogScroll->setWidgetResizable(true);
    m_catalogBox = new QWidget(catalogScroll);
    m_catalogLayout = new QVBoxLayout(m_catalogBox);
    // This stretch must stay the last entry of the layout: boxes are inserted before it at count()
    // - 1, which keeps them packed at the top.
    m_catalogLayout->addStretch();
    catalogScroll->setWidget(m_catalogBox);
    left->addWidget(catalogScroll, 1);
    auto* leftBox = new QWidget(this);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(310);
    panes->addWidget(leftBox);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    panes->addWidget(line);
    auto* itemsScroll = new QScrollArea(this);
    itemsScroll->setObjectName(QStringLiteral("parameterItems"));
    itemsScroll->setWidgetResizable(true);
    m_itemsBox = new QWidget(itemsScroll);
    m_itemsLayout = new QVBoxLayout(m_itemsBox);
    // The same rule for the cards; rebuildItems() also relies on it when it empties the layout
    // down to one entry.
    m_itemsLayout->addStretch();
    itemsScroll->setWidget(m_itemsBox);
    panes->addWidget(itemsScroll, 1);
    layout->addLayout(panes, 1);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    connect(m_cancel, &QPushButton::clicked, this, &ZuvReportParameterEditor::cancelled);
    m_addCustom = new QPushButton(QStringLiteral("Dodaj slobodnu definiciju"), this);
    connect(m_addCustom, &QPushButton::clicked, this, [this] {
        // All six keys are put in as empty strings, so the record sent for encoding has each of
        // them even when the user fills in only some.
        QJsonObject record{{"kind", "custom"}};
        for (const char* key : {"type", "variable", "label", "valid", "picture", "transform"})
            record.insert(QLatin1String(key), QString());
        m_items.append(record);
        rebuildItems();
    });
    m_addCode = new QPushButton(QStringLiteral("Dodaj drugu oznaku"), this);
    connect(m_addCode, &QPushButton::clicked, this, [this] {
        // Starts without a mark; the handler in fieldOf() sets the code as soon as a value is
        // typed.
        m_items.append(QJsonObject{{"kind", "code"}, {"code", ""}, {"value", ""}});
        rebuildItems();
    });
    m_accept = new QPushButton(QStringLiteral("Prihvati parametre"), this);
    m_accept->setDefault(true);
    connect(m_accept, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_addCustom);
    buttons->addWidget(m_addCode);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);
    refresh();
}

// Cuts at the first colon, turns to upper case, drops an ending -Y1, -Y or -N, then drops each
// asterisk with the character after it. "d2*x-n:Opis" becomes "D2*X-N", then "D2*X", then "D2".
// The rest is returned only if the catalogue holds exactly that code; the comparison is
// case-sensitive, so a catalogue code with small letters is not found.
QString ZuvReportParameterEditor::derivedCode(const QString& value, const QJsonArray& catalog)
{
    QString code = value.section(u':', 0, 0).toUpper();
    static const QRegularExpression ending(QStringLiteral("-(Y1|Y|N)$"));
    static const QRegularExpression star(QStringLiteral("\\*."));
    code.remove(ending);
    code.remove(star);
    for (const QJsonValue& entry : catalog)
        if (entry.toObject().value(QStringLiteral("code")).toString() == code)
            return code;
    return {};
}

QCoro::Task<void> ZuvReportParameterEditor::load()
{
    // The widget can be deleted while the reply is awaited, so no member may be touched after the
    // co_await before this pointer has been tested.
    const QPointer<ZuvReportParameterEditor> self(this);
    m_busy = true;
    refresh();
    try {
        auto decoding = m_request(QStringLiteral("design"), {{"action", "parameters_decode"}, {"text", m_text}});
        const QJsonObject reply = co_await decoding;
        if (!self)
            co_return;
        // Old records go only once a reply is here. Records and catalogue must both be in place
        // before rebuildCatalog(), which compares them to set the ticks.
        m_items.clear();
        for (const QJsonValue& v : reply.value(QStringLiteral("items")).toArray())
            m_items.append(v.toObject());
        m_catalog = reply.value(QStringLiteral("catalog")).toArray();
        m_loaded = true;
    } catch (const std::exception& e) {
        // A failure can also arrive after the widget is gone, so the same test comes before the
        // error is stored.
        if (!self)
            co_return;
        m_error = QString::fromUtf8(e.what());
    }
    // Success and failure meet here. After a failed first load m_loaded is still false, so the
    // message is shown and Accept and the add buttons stay off, while Close and Cancel work again.
    m_busy = false;
    rebuildCatalog();
    rebuildItems();
    emit changed();
}

// Returns at once while a request is running or before a load has succeeded, so a second click
// sends nothing twice and an undecoded definition is not replaced by an empty list.
QCoro::Task<void> ZuvReportParameterEditor::save()
{
    if (m_busy || !m_loaded)
        co_return;
    const QPointer<ZuvReportParameterEditor> self(this);
    m_busy = true;
    m_error.clear();
    refresh();
    // The array keeps the list's order, which is the order the user arranged with the card
    // buttons.
    QJsonArray items;
    for (const QJsonObject& item : m_items)
        items.append(item);
    try {
        auto encoding = m_request(QStringLiteral("design"), {{"action", "parameters_encode"}, {"items", items}});
        const QJsonObject reply = co_await encoding;
        if (!self)
            co_return;
        // A missing or non-string text is thrown so that it takes the same path as a failed
        // request; an empty string counts as a valid definition.
        if (!reply.value(QStringLiteral("text")).isString())
            throw std::runtime_error("Server nije vratio definiciju parametara.");
        // Cleared before the signal, because a slot may close the dialog and with it this widget;
        // no member is used after the emit.
        m_busy = false;
        emit accepted(reply.value(QStringLiteral("text")).toString());
        co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = QString::fromUtf8(e.what());
    }
    // The edits stay, so that the parameters can be corrected and accepted again.
    m_busy = false;
    refresh();
    emit changed();
}

// Maps the state onto the existing widgets without making new ones, so a field that is being typed
// in keeps its cursor.
void ZuvReportParameterEditor::refresh()
{
    m_progress->setRunning(m_busy);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_close->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    for (QPushButton* b : {m_addCustom, m_addCode, m_accept})
        b->setEnabled(!m_busy && m_loaded);
    for (QCheckBox* box : m_marks)
        box->setEnabled(!m_busy);
    // Text fields turn read-only rather than disabled, so their text can still be selected. A
    // button also needs its "zuvEnabled" property, set from the card's position in rebuildItems();
    // without it the end of a request would enable "Gore" on the first card.
    for (QWidget* control : m_itemControls)
        if (auto* field = qobject_cast<QPlainTextEdit*>(control))
            field->setReadOnly(m_busy);
        else
            control->setEnabled(!m_busy && control->property("zuvEnabled").toBool());
}

// The search looks at code and label together, in lower case: an entry M labelled Magacin is
// searched as "m magacin", so "mag" finds it. An empty filter lets every entry through.
void ZuvReportParameterEditor::rebuildCatalog()
{
    qDeleteAll(m_marks);
    m_marks.clear();
    for (const QJsonValue& v : m_catalog) {
        const QString code = v.toObject().value(QStringLiteral("code")).toString();
        const QString label = v.toObject().value(QStringLiteral("label")).toString();
        if (!(code + u' ' + label).toLower().contains(m_filter))
            continue;
        auto* box = new QCheckBox(code + QStringLiteral(" — ") + label, m_catalogBox);
        box->setObjectName(QStringLiteral("mark:") + code);
        const bool ticked = std::any_of(m_items.begin(), m_items.end(), [&code](const QJsonObject& item) {
            return kindOf(item) == u"code" && item.value(QStringLiteral("code")).toString() == code;
        });
        // Set before the connection is made; otherwise restoring a tick would append the record a
        // second time.
        box->setChecked(ticked);
        connect(box, &QCheckBox::toggled, this, [this, code](bool on) {
            if (on) {
                m_items.append(QJsonObject{{"kind", "code"}, {"code", code}, {"value", code}});
            } else {
                // Takes out all records of this mark, also those with an addition: unticking M
                // removes both "M" and "M-Y:Magacin".
                m_items.removeIf([&code](const QJsonObject& item) {
                    return kindOf(item) == u"code" && item.value(QStringLiteral("code")).toString() == code;
                });
            }
            // The cards are rebuilt at once, the catalogue only from the event loop, because
            // rebuildCatalog() deletes the very box whose toggled signal is still being delivered
            // here.
            rebuildItems();
            // Unticking may have removed records the other boxes count.
            QMetaObject::invokeMethod(this, &ZuvReportParameterEditor::rebuildCatalog, Qt::QueuedConnection);
        });
        m_catalogLayout->insertWidget(m_catalogLayout->count() - 1, box);
        box->show();
        m_marks.append(box);
    }
    refresh();
}

// Ties a field to one key of one record by the record's position. The position stays right because
// each change of the list's order or length is followed by rebuildItems(), which makes new fields.
QWidget* ZuvReportParameterEditor::fieldOf(int item, const QString& key, const QString& label)
{
    auto* box = new QWidget(m_itemsBox);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label, box);
    caption->setWordWrap(true);
    column->addWidget(caption);
    auto* field = new CompactField(box);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setObjectName(QStringLiteral("param:%1:%2").arg(item).arg(key));
    field->setTabChangesFocus(true);
    // Filled before the connection below, so showing a stored value is not taken for an edit.
    field->setPlainText(m_items[item].value(key).toString());
    connect(field, &QPlainTextEdit::textChanged, this, [this, field, item, key] {
        if (item >= m_items.size())
            return;
        const QString typed = field->toPlainText();
        m_items[item].insert(key, typed);
        // The mark follows the typed value: "M-Y:Magacin" stores the code "M" and ticks its box, a
        // value that names no known mark stores "". Only the catalogue is rebuilt, so the field
        // under the cursor survives the keystroke.
        if (key == u"value") {
            m_items[item].insert(QStringLiteral("code"), derivedCode(typed, m_catalog));
            rebuildCatalog();
        }
        // The height hint depends on the number of lines and the vertical policy is Fixed, so the
        // layout must be told to ask for it again.
        field->updateGeometry();
        emit changed();
    });
    column->addWidget(field);
    m_itemControls.append(field);
    return box;
}

void ZuvReportParameterEditor::rebuildItems()
{
    // These pointers belong to the cards deleted below, and refresh() goes through the list, so it
    // must not keep them.
    m_itemControls.clear();
    // Leaves the closing stretch. takeAt() hands over the layout entry, and neither it nor its
    // widget is deleted by the layout after that.
    while (m_itemsLayout->count() > 1) {
        QLayoutItem* entry = m_itemsLayout->takeAt(0);
        delete entry->widget();
        delete entry;
    }
    for (int n = 0; n < m_items.size(); ++n) {
        const QJsonObject& item = m_items[n];
        auto* card = new QFrame(m_itemsBox);
        card->setObjectName(QStringLiteral("parameterCard:%1").arg(n));
        card->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(card);
        // The buttons stand at the header's right end, under its name where the pane is narrow.
        ZuvFlowLayout* header = ZuvFlowLayout::inNewBox(card);
        header->addWidget(new QLabel(QStringLiteral("%1. ").arg(n + 1) + kindName(kindOf(item)), header->parentWidget()));
        const auto button = [this, header](const QString& text, bool enabled, auto action) {
            auto* b = new QPushButton(text, header->parentWidget());
            b->setProperty("zuvEnabled", enabled);
            connect(b, &QPushButton::clicked, this, action);
            header->addWidget(b);
            // The count is 2 when the name and the first button are in, so only "Gore" gets the
            // push and the other buttons follow it.
            if (header->count() == 2)
                header->setPushedToLineEnd(b);
            m_itemControls.append(b);
        };
        // With three cards "Gore" is off on the first (n = 0) and "Dole" on the third (n + 1 = 3),
        // which keeps both swaps inside the list.
        button(QStringLiteral("Gore"), n > 0, [this, n] {
            m_items.swapItemsAt(n, n - 1);
            rebuildItems();
        });
        button(QStringLiteral("Dole"), n + 1 < m_items.size(), [this, n] {
            m_items.swapItemsAt(n, n + 1);
            rebuildItems();
        });
        // Removing a record can take away a mark's last use, so the ticks are set anew as well; a
        // swap changes only the order and needs no new catalogue.
        button(QStringLiteral("Obriši parametar"), true, [this, n] {
            m_items.removeAt(n);
            rebuildItems();
            rebuildCatalog();
        });
        column->addWidget(header->parentWidget());
        const QString kind = kindOf(item);
        if (kind == u"custom") {
            column->addWidget(fieldOf(n, QStringLiteral("type"), QStringLiteral("Tip / šifrarnik (prazno, R, M, O, P, K, D…)")));
            column->addWidget(fieldOf(n, QStringLiteral("variable"), QStringLiteral("Promenljiva")));
            column->addWidget(fieldOf(n, QStringLiteral("label"), QStringLiteral("Opis")));
            column->addWidget(fieldOf(n, QStringLiteral("valid"), QStringLiteral("Validacija")));
            column->addWidget(fieldOf(n, QStringLiteral("picture"), QStringLiteral("Picture")));
            column->addWidget(fieldOf(n, QStringLiteral("transform"), QStringLiteral("Transformacija")));
        } else if (kind == u"raw") {
            column->addWidget(fieldOf(n, QStringLiteral("raw"), QStringLiteral("Izraz (čuva se kao kod)")));
        } else {
            column->addWidget(fieldOf(n, QStringLiteral("value"), QStringLiteral("Oznaka i dodatak, npr. D2 ili M-Y:Magacin")));
        }
        m_itemsLayout->insertWidget(m_itemsLayout->count() - 1, card);
        card->show();
    }
    refresh();
    emit changed();
}

QCoro::Task<std::optional<QString>> showZuvParameterEditor(QWidget* context, QString text, ZuvEditorRequest request)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // Without a context widget the size is reckoned from 1000 by 700, which gives an editor of 880
    // by 588.
    const QSize room = context && context->window() ? context->window()->size() : QSize(1000, 700);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* editor = new ZuvReportParameterEditor(text, request, parent);
            editor->resize(int(room.width() * 0.88), int(room.height() * 0.84));
            editor->setMinimumSize(editor->size());
            QObject::connect(editor, &ZuvReportParameterEditor::accepted, parent,
                             [parent](const QString& encoded) { parent->finish(encoded); });
            QObject::connect(editor, &ZuvReportParameterEditor::cancelled, parent, [parent] { parent->finish(); });
            // Started but not awaited: the editor can be shown with its progress bar while the
            // request runs, and load() itself catches a failure and shows it in the editor.
            editor->load();
            return editor;
        },
        options);
    auto answering = zuvDialogResult(surface);
    const QVariant result = co_await answering;
    // An invalid variant means that no definition was accepted. An accepted empty text is still a
    // valid variant and is returned as an empty string, not as nullopt.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace zuv
