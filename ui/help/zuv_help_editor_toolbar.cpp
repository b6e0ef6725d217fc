/*
 * Builds the rows of formatting, colour and insert commands above the help editor's text and turns
 * clicks into calls on the editor, its controller or its document. Font, size, paragraph and
 * clearing commands first offer the change to an open table cell through formatCell and touch the
 * body's selection only when that answers false. The constructor lays out three wrapping boxes and
 * build fills them; in the paged layout build also makes a separate zoom row, a child of the
 * editor and not of the toolbar. The state kept afterwards is the swatches, the table button, the
 * recent symbols' row and the zoom row's labels, which the refreshing methods at the end work on.
 */
#include "ui/help/zuv_help_editor_toolbar.h"

#include "ui/widgets/zuv_flow_layout.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_editor_host.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor_text.h"
#include "ui/help/zuv_help_symbols.h"
#include "ui/help/zuv_rich_text.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <variant>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zuv {

using namespace help_editor;

namespace {

// The swatch's check mark is black on light colours, white on dark ones.
double luminance(const QColor& colour)
{
    // Undoes the sRGB curve for one channel between 0 and 1, so that the weighted sum is relative
    // luminance. White gives 0.2126 + 0.7152 + 0.0722 = 1 and pure red 0.2126. A middle grey of
    // #808080 comes to about 0.22 and not 0.5, so it counts as dark in markCaretColour.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

ZuvHelpEditorToolbar::ZuvHelpEditorToolbar(ZuvHelpEditorHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
{
    // A click on the toolbar leaves the focus where the user works (a table cell's editor would
    // otherwise close before its button acts): the toolbar takes the click focus and hands it on.
    setFocusPolicy(Qt::ClickFocus);
    // Remembers the last widget of the editor that had the focus as the toolbar's focus proxy. The
    // toolbar itself and its children are left out, since a proxy pointing back here would hand
    // the focus nowhere. A null `now`, as when the application loses the focus, keeps the earlier
    // proxy.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && editor().isAncestorOf(now) && !isAncestorOf(now))
            setFocusProxy(now);
    });
    auto* toolbar = new QVBoxLayout(this);
    toolbar->setContentsMargins(0, 0, 0, 0);
    // The formats and the colours wrap onto further lines in a narrow window, so that no button
    // and no label is squeezed below its size ("Boja fonta:" stays whole).
    ZuvFlowLayout* formats = ZuvFlowLayout::inNewBox(this);
    ZuvFlowLayout* colours = ZuvFlowLayout::inNewBox(this);
    // The picture, table and page commands wrap too; the recent symbols keep to the line's end.
    ZuvFlowLayout* actions = ZuvFlowLayout::inNewBox(this);
    toolbar->addWidget(formats->parentWidget());
    toolbar->addWidget(colours->parentWidget());
    toolbar->addWidget(actions->parentWidget());
    // The boxes have to be in the toolbar's layout before the recent symbols' group is pushed to
    // its line's end; build only fills them and keeps no pointer to the layouts.
    build(formats, colours, actions);
}

ZuvHelpEditor& ZuvHelpEditorToolbar::editor() const { return m_host.editor(); }

// Runs once, from the constructor. The local helpers below end with it, so the handlers that
// outlive it capture `this` or a copy of `paragraph`, not a reference to a local.
void ZuvHelpEditorToolbar::build(ZuvFlowLayout* formats, ZuvFlowLayout* colours, ZuvFlowLayout* actions)
{
    // Makes a button with either a picture or a text as its face, puts it at the end of the row
    // and returns it for further settings. The tooltip is set for both kinds of face.
    auto tool = [this](QLayout* row, const std::variant<QString, ZuvIcon>& face, const QString& tip, std::function<void()> run) {
        auto* button = new QToolButton(this);
        if (const ZuvIcon* glyph = std::get_if<ZuvIcon>(&face))
            zuvSetIconOnly(button, *glyph, tip);
        else
            button->setText(std::get<QString>(face));
        button->setToolTip(tip);
        // The button takes no focus, so the command still finds the caret, the selection or the
        // table cell the user was working in.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, std::move(run));
        row->addWidget(button);
        return button;
    };
    // The groups of the formatting row stand apart, a thin line between two of them.
    auto divider = [this](QLayout* row) {
        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("zuvHelpToolbarDivider"));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedHeight(22);
        row->addWidget(line);
    };
    // A command named in words with its picture beside them.
    auto pictured = [&tool](QLayout* row, ZuvIcon glyph, const QString& text, const QString& tip, std::function<void()> run) {
        // Made with the text as its face and given the picture afterwards, because `tool` would
        // show a picture alone. `tool` is captured by reference, which holds since `pictured` is
        // called only while build runs.
        QToolButton* button = tool(row, text, tip, std::move(run));
        button->setIcon(zuvIcon(glyph));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return button;
    };
    tool(formats, ZuvIcon::Undo, QStringLiteral("Poništi"), [this] { editor().controller()->document()->undo(); });
    tool(formats, ZuvIcon::Redo, QStringLiteral("Ponovi"), [this] { editor().controller()->document()->redo(); });
    divider(formats);
    auto* font = new QComboBox(this);
    font->setObjectName(QStringLiteral("zuvHelpEditorFont"));
    font->setFocusPolicy(Qt::NoFocus);
    font->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Courier New"),
                    QStringLiteral("Georgia"), QStringLiteral("Verdana")});
    // textActivated comes only from the user's choice, even of the entry already shown, and not
    // from a change made in code.
    connect(font, &QComboBox::textActivated, this, [this](const QString& name) {
        // A true answer means that the table cell took the font, and the text around the table
        // must then stay as it is.
        if (editor().formatCell(single(QStringLiteral("font"), name), false, {}))
            return;
        QTextCursor cursor = editor().body()->textCursor();
        editor().controller()->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("font"), name));
        editor().body()->setFocus();
    });
    formats->addWidget(font);
    divider(formats);
    auto* size = new QComboBox(this);
    size->setObjectName(QStringLiteral("zuvHelpEditorSize"));
    size->setFocusPolicy(Qt::NoFocus);
    size->addItems({QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                    QStringLiteral("20"), QStringLiteral("24")});
    // The size shown at the start; it formats nothing, as the handler below listens to the user's
    // choices alone.
    size->setCurrentText(QStringLiteral("12"));
    connect(size, &QComboBox::textActivated, this, [this](const QString& value) {
        if (editor().formatCell(single(QStringLiteral("size"), value), false, {}))
            return;
        QTextCursor cursor = editor().body()->textCursor();
        editor().controller()->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("size"), value));
        editor().body()->setFocus();
    });
    formats->addWidget(size);
    divider(formats);
    tool(formats, QStringLiteral("B"), QStringLiteral("Podebljano (Ctrl+B)"), [this] { editor().toggle(QStringLiteral("bold")); });
    tool(formats, QStringLiteral("I"), QStringLiteral("Kurziv (Ctrl+I)"), [this] { editor().toggle(QStringLiteral("italic")); });
    tool(formats, QStringLiteral("U"), QStringLiteral("Podvučeno (Ctrl+U)"), [this] { editor().toggle(QStringLiteral("underline")); });
    divider(formats);
    tool(formats, QStringLiteral("Tx"), QStringLiteral("Ukloni formatiranje"), [this] { clearFormatting(); });
    // Applies one attribute to whole lines, wherever in them the selection starts and ends. With
    // only a caret both ends fall in the same block, so that one line changes. `value` is copied
    // for the table cell and moved only in the last use, because it is still needed when
    // formatCell answers false.
    auto paragraph = [this](const QString& key, ZuvDocValue value) {
        if (editor().formatCell(single(key, value), true, {}))
            return;
        QTextCursor cursor = editor().body()->textCursor();
        const QTextBlock first = editor().controller()->document()->findBlock(cursor.selectionStart());
        const QTextBlock last = editor().controller()->document()->findBlock(cursor.selectionEnd());
        // A block's length counts its closing line break, so the range takes in the break of the
        // last line too. With "ab" at 0 (length 3) and "cde" at 3 (length 4), a selection from 1
        // to 4 formats 0 to 7.
        editor().controller()->format(first.position(), last.position() + last.length(), single(key, std::move(value)));
        editor().body()->setFocus();
    };
    divider(formats);
    // Left is the absence of the attribute, so it goes out as an empty value, while the other
    // three name theirs.
    tool(formats, ZuvIcon::FormatAlignLeft, QStringLiteral("Levo"), [paragraph] { paragraph(QStringLiteral("align"), ZuvDocValue()); });
    tool(formats, ZuvIcon::FormatAlignCenter, QStringLiteral("Centrirano"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("center")); });
    tool(formats, ZuvIcon::FormatAlignRight, QStringLiteral("Desno"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("right")); });
    tool(formats, ZuvIcon::FormatAlignJustify, QStringLiteral("Obostrano"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("justify")); });
    divider(formats);
    auto* heading = new QComboBox(this);
    heading->setObjectName(QStringLiteral("zuvHelpEditorHeading"));
    heading->setFocusPolicy(Qt::NoFocus);
    heading->addItems({QStringLiteral("Normalno"), QStringLiteral("Naslov 1"), QStringLiteral("Naslov 2"), QStringLiteral("Naslov 3")});
    // The entry's place in the list is the heading level: "Naslov 2" is index 2 and gives 2, and
    // "Normalno" is index 0 and drops the attribute. A new order of the entries would change the
    // levels.
    connect(heading, &QComboBox::activated, this, [paragraph](int level) {
        paragraph(QStringLiteral("header"), level > 0 ? ZuvDocValue(level) : ZuvDocValue());
    });
    formats->addWidget(heading);
    divider(formats);
    tool(formats, ZuvIcon::NumberedList, QStringLiteral("Numerisana lista"), [paragraph] { paragraph(QStringLiteral("list"), QStringLiteral("ordered")); });
    tool(formats, ZuvIcon::BulletedList, QStringLiteral("Lista"), [paragraph] { paragraph(QStringLiteral("list"), QStringLiteral("bullet")); });
    divider(formats);
    tool(formats, ZuvIcon::FormatIndentIncrease, QStringLiteral("Uvuci"), [this] { indent(1); });
    tool(formats, ZuvIcon::FormatIndentDecrease, QStringLiteral("Izvuci"), [this] { indent(-1); });

    colours->addWidget(new QLabel(QStringLiteral("Boja fonta:"), this));
    for (const auto& [name, value] : ZuvHelpEditor::fontColours()) {
        auto* swatch = new QToolButton(this);
        swatch->setToolTip(name);
        swatch->setFixedSize(26, 26);
        swatch->setFocusPolicy(Qt::NoFocus);
        // markCaretColour reads this property back to tell which swatch stands for the caret's
        // colour.
        swatch->setProperty("zuvColour", value);
        // The click comes long after the loop, so the handler holds its own string and not a
        // reference to the loop's element.
        const QString colour = value;
        connect(swatch, &QToolButton::clicked, this, [this, colour] { editor().applyColour(colour); });
        m_swatches.append(swatch);
        colours->addWidget(swatch);
    }

    // In the paged layout the lettered list and the table go to the zoom row below.
    QHBoxLayout* zoomRow = m_host.settings().paged ? new QHBoxLayout : nullptr;
    // zoomRow is null outside the paged layout, and the two buttons then go among the actions. The
    // cast gives both branches the same type.
    QLayout* listRow = zoomRow ? static_cast<QLayout*>(zoomRow) : actions;
    tool(listRow, QStringLiteral("a), b), c)"), QStringLiteral("Lista sa slovima"), [this] { editor().letters(); });
    QToolButton* picture = pictured(actions, ZuvIcon::Photo, QStringLiteral("Umetni sliku"), QStringLiteral("Umetni sliku"), [this] {
        // Asked at each click and not when the toolbar is built, so a workstation provided later
        // still counts. Its pickImage, where set, replaces Qt's own file dialog.
        const ZuvHelpWorkstation workstation = ZuvHelp::workstation(&editor());
        const QString path = workstation.pickImage ? workstation.pickImage(&editor())
                                                   : QFileDialog::getOpenFileName(&editor(), QStringLiteral("Umetni sliku"), QString(),
                                                                                  QStringLiteral("Slike (*.png *.jpg *.jpeg *.webp *.bmp)"));
        // An empty path means that no file was chosen.
        if (path.isEmpty())
            return;
        QFile file(path);
        // A file that can't be opened leaves the document as it was and shows the reason as a
        // warning.
        if (!file.open(QIODevice::ReadOnly)) {
            m_host.setWarning(QStringLiteral("Slika se ne može pročitati: %1").arg(file.errorString()));
            return;
        }
        editor().insertImageBytes(file.readAll());
    });
    picture->setVisible(!m_host.settings().rtfFile);
    m_tableTool = pictured(listRow, ZuvIcon::Table, QStringLiteral("Tabela"), QStringLiteral("Nova tabela"), [this] {
        // A QCoro coroutine runs on after its Task object is gone, so the click returns without
        // waiting for the table to be made. The same holds for deleting a page below.
        QCoro::Task<void> asking = editor().newTable();
        Q_UNUSED(asking);
    });
    if (m_host.settings().paged) {
        pictured(actions, ZuvIcon::Delete, QStringLiteral("Obriši stranicu"), QStringLiteral("Obriši stranicu"), [this] {
            QCoro::Task<void> deleting = editor().deletePage();
            Q_UNUSED(deleting);
        });
        pictured(actions, ZuvIcon::InsertPageBreak, QStringLiteral("Umetni stranicu"), QStringLiteral("Umetni stranicu"),
                 [this] { editor().insertBlankPage(); });
    }
    // "Simboli:" and its buttons as one group, which goes onto a line of its own where the row is full.
    auto* recent = new QWidget(actions->parentWidget());
    recent->setObjectName(QStringLiteral("help-recent-symbols"));
    m_recentRow = new QHBoxLayout(recent);
    m_recentRow->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(recent);
    actions->setPushedToLineEnd(recent);
    // Hidden until refreshRecent gets at least one symbol.
    recent->hide();
    // Everything after this belongs to the paged layout. Without it build leaves m_zoomText,
    // m_page and m_zoomRow unset, so code that uses them has to allow for that.
    if (!zoomRow)
        return;
    // The zoom row stays usable while the document is read-only or saved.
    auto* zoom = new QWidget(&editor());
    // Setting the layout moves the buttons already in it, the lettered list and the table, from
    // the toolbar to this widget. Disabling the toolbar no longer reaches them, which is why
    // setEditable names the table button itself.
    zoom->setLayout(zoomRow);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->addSpacing(12);
    auto zoomTool = [&](const QString& text, const QString& tip, std::function<void()> action) {
        auto* button = new QToolButton(zoom);
        button->setText(text);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, std::move(action));
        zoomRow->addWidget(button);
    };
    zoomTool(QString(), QStringLiteral("Umanji prikaz"), [this] { editor().setZoom(editor().zoom() - 0.1); });
    // zoomTool returns nothing, so the button is found as the row's last item. This has to follow
    // the call directly: after one more item the index would point at something else.
    if (auto* out = qobject_cast<QToolButton*>(zoomRow->itemAt(zoomRow->count() - 1)->widget()))
        zuvSetIconOnly(out, ZuvIcon::ZoomOut, QStringLiteral("Umanji prikaz"));
    m_zoomText = new QLabel(QStringLiteral("100%"), zoom);
    m_zoomText->setObjectName(QStringLiteral("zuvHelpEditorZoom"));
    zoomRow->addWidget(m_zoomText);
    zoomTool(QString(), QStringLiteral("Uvećaj prikaz"), [this] { editor().setZoom(editor().zoom() + 0.1); });
    if (auto* in = qobject_cast<QToolButton*>(zoomRow->itemAt(zoomRow->count() - 1)->widget()))
        zuvSetIconOnly(in, ZuvIcon::ZoomIn, QStringLiteral("Uvećaj prikaz"));
    zoomTool(QStringLiteral("Pun prikaz (100%)"), QStringLiteral("Pun prikaz (100%)"), [this] { editor().setZoom(1.0); });
    // The stretch takes up the free width and keeps the page number at the row's right end.
    zoomRow->addStretch(1);
    m_page = new QLabel(QStringLiteral("Str. 1/1"), zoom);
    m_page->setObjectName(QStringLiteral("zuvHelpEditorPage"));
    zoomRow->addWidget(m_page);
    m_zoomRow = zoom;
}

// Sets each character attribute to an empty value, which removes it. Alignment, headings, lists
// and indents belong to the line and stay.
void ZuvHelpEditorToolbar::clearFormatting()
{
    ZuvDocMap none;
    for (const char* key : {"bold", "italic", "underline", "strike", "font", "size", "color", "link"})
        none.set(QString::fromLatin1(key), ZuvDocValue());
    if (editor().formatCell(none, false, {}))
        return;
    if (editor().saving() || m_host.settings().readOnly)
        return;
    const QTextCursor cursor = editor().body()->textCursor();
    // Without a selection there is no text to change, so only the format of what is typed next is
    // reset, to the one built from no attributes.
    if (cursor.hasSelection())
        editor().controller()->format(cursor.selectionStart(), cursor.selectionEnd(), none);
    else
        editor().body()->setCurrentCharFormat(ZuvRichTextController::charFormat({}));
    editor().body()->setFocus();
}

// Each selected line one step further in or out, between 0 and 8 steps.
void ZuvHelpEditorToolbar::indent(int step)
{
    if (editor().saving() || m_host.settings().readOnly || !m_host.loaded())
        return;
    const QTextCursor cursor = editor().body()->textCursor();
    const QTextBlock first = editor().controller()->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = editor().controller()->document()->findBlock(cursor.selectionEnd());
    ZuvDelta change;
    qsizetype position = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const ZuvDocMap attributes = editor().controller()->paragraphAttributes(block.position());
        const ZuvDocValue* now = attributes.find(QStringLiteral("indent"));
        // A missing or non-numeric indent counts as 0. A line at 8 stays at 8 when moved in, and
        // one at 0 stays at 0 when moved out.
        const int level = std::clamp((now && now->isNumber() ? int(now->number()) : 0) + step, 0, 8);
        // The position of the line's closing break, the character that carries the line's
        // attributes.
        const qsizetype end = block.position() + block.length() - 1;
        // Lengths in the change count from where the previous step ended, not from the document's
        // start. For "ab" at 0 and "cde" at 3, both moved in from 0, it keeps 2, marks 1, keeps 3
        // and marks 1, with `position` going from 0 to 3 to 7.
        change.retain(end - position);
        change.retain(1, single(QStringLiteral("indent"), level > 0 ? ZuvDocValue(level) : ZuvDocValue()));
        position = end + 1;
        // Checked after the line is handled, so a selection within one line still changes that
        // line.
        if (block == last)
            break;
    }
    // Applied once after the loop, so the blocks walked above don't change while their positions
    // are being read.
    editor().controller()->apply(change);
    editor().body()->setFocus();
}

void ZuvHelpEditorToolbar::refreshRecent(const QStringList& recent)
{
    // An item taken from a layout belongs to the caller, and deleting it does not delete its
    // widget, so both are deleted here.
    while (QLayoutItem* item = m_recentRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Hides the whole group and not just its buttons, so an empty list leaves no lone label.
    m_recentRow->parentWidget()->setVisible(!recent.isEmpty());
    if (recent.isEmpty())
        return;
    m_recentRow->addWidget(new QLabel(QStringLiteral("Simboli:"), this));
    for (const QString& symbol : recent) {
        auto* button = new QToolButton(this);
        // The symbol is part of the name, which tells the otherwise alike buttons apart.
        button->setObjectName(QStringLiteral("help-recent-symbol:") + symbol);
        button->setText(symbol);
        // An absolute size: the symbol fills a button of a fixed 28 x 28.
        QFont font = button->font();
        font.setPixelSize(20);
        button->setFont(font);
        button->setFixedSize(28, 28);
        button->setToolTip(zuvHelpSymbolName(symbol));
        button->setFocusPolicy(Qt::NoFocus);
        button->setEnabled(!editor().saving());
        connect(button, &QToolButton::clicked, this, [this, symbol] { editor().insertSymbol(symbol); });
        m_recentRow->addWidget(button);
    }
}
void ZuvHelpEditorToolbar::setEditable(bool editable)
{
    // Disabling the toolbar disables its children with it. Outside the paged layout the table
    // button is one of them, and the call below then merely repeats this.
    setEnabled(editable);
    // In the zoom row, outside the toolbar.
    m_tableTool->setEnabled(editable);
}

// Shows which font colour the caret stands in by restyling each swatch. It reads the body's
// current character format, the one the next typed letter would get.
void ZuvHelpEditorToolbar::markCaretColour()
{
    const ZuvDocMap attributes = ZuvRichTextController::charAttributes(editor().body()->currentCharFormat());
    const ZuvDocValue* current = attributes.find(QStringLiteral("color"));
    // Text without a colour attribute counts as black, so the black swatch is marked if the list
    // has one spelled this way.
    const QString colour = current ? current->textForm() : QStringLiteral("#000000");
    for (QToolButton* swatch : m_swatches) {
        const QString value = swatch->property("zuvColour").toString();
        // Compared as text, so the colour must be spelled in the document just as in
        // fontColours(); a difference in letter case alone would leave the swatch unmarked.
        const bool marked = value == colour;
        const QString mark = luminance(QColor(value)) > 0.5 ? QStringLiteral("black") : QStringLiteral("white");
        // An empty icon clears the check mark left from the caret's previous place.
        swatch->setIcon(marked ? zuvIcon(ZuvIcon::Check, QColor(mark)) : QIcon());
        swatch->setChecked(marked);
        // The marked swatch also gets a border of 3 px against 1 px, so the choice doesn't rest on
        // the check mark alone.
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: %3px solid #424242; }")
                                  .arg(value, mark)
                                  .arg(marked ? 3 : 1));
    }
}

} // namespace zuv
