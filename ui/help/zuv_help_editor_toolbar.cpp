// The help editor's bars: formatting, colours, the command buttons and the recent symbols, and
// what they show as the editor's state changes.
#include "ui/help/zuv_help_editor.h"
#include "platform/zuv_method_channel.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_help_editor_parts.h"
#include "ui/help/zuv_help_image.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/help/zuv_help_rtf_files.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_rich_text.h"
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <cmath>
#include <qcoro/qcorotimer.h>
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_help_editor_parts.h"

namespace zuv {

using namespace help_editor;

void ZuvHelpEditor::buildToolbar(QHBoxLayout* formats, QHBoxLayout* colours, QHBoxLayout* actions)
{
    auto tool = [this](QHBoxLayout* row, const QString& text, const QString& tip, std::function<void()> run) {
        auto* button = new QToolButton(m_toolbar);
        button->setText(text);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, std::move(run));
        row->addWidget(button);
        return button;
    };
    tool(formats, QStringLiteral("↶"), QStringLiteral("Poništi"), [this] { m_controller->document()->undo(); });
    tool(formats, QStringLiteral("↷"), QStringLiteral("Ponovi"), [this] { m_controller->document()->redo(); });
    auto* font = new QComboBox(m_toolbar);
    font->setObjectName(QStringLiteral("zuvHelpEditorFont"));
    font->setFocusPolicy(Qt::NoFocus);
    font->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Courier New"),
                    QStringLiteral("Georgia"), QStringLiteral("Verdana")});
    connect(font, &QComboBox::textActivated, this, [this](const QString& name) {
        if (formatCell(single(QStringLiteral("font"), name), false, {}))
            return;
        QTextCursor cursor = m_body->textCursor();
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("font"), name));
        m_body->setFocus();
    });
    formats->addWidget(font);
    auto* size = new QComboBox(m_toolbar);
    size->setObjectName(QStringLiteral("zuvHelpEditorSize"));
    size->setFocusPolicy(Qt::NoFocus);
    size->addItems({QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                    QStringLiteral("20"), QStringLiteral("24")});
    size->setCurrentText(QStringLiteral("12"));
    connect(size, &QComboBox::textActivated, this, [this](const QString& value) {
        if (formatCell(single(QStringLiteral("size"), value), false, {}))
            return;
        QTextCursor cursor = m_body->textCursor();
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("size"), value));
        m_body->setFocus();
    });
    formats->addWidget(size);
    tool(formats, QStringLiteral("B"), QStringLiteral("Podebljano (Ctrl+B)"), [this] { toggle(QStringLiteral("bold")); });
    tool(formats, QStringLiteral("I"), QStringLiteral("Kurziv (Ctrl+I)"), [this] { toggle(QStringLiteral("italic")); });
    tool(formats, QStringLiteral("U"), QStringLiteral("Podvučeno (Ctrl+U)"), [this] { toggle(QStringLiteral("underline")); });
    tool(formats, QStringLiteral("Tx"), QStringLiteral("Ukloni formatiranje"), [this] { clearFormatting(); });
    auto paragraph = [this](const QString& key, ZuvDocValue value) {
        if (formatCell(single(key, value), true, {}))
            return;
        QTextCursor cursor = m_body->textCursor();
        const QTextBlock first = m_controller->document()->findBlock(cursor.selectionStart());
        const QTextBlock last = m_controller->document()->findBlock(cursor.selectionEnd());
        m_controller->format(first.position(), last.position() + last.length(), single(key, std::move(value)));
        m_body->setFocus();
    };
    tool(formats, QStringLiteral("⯇"), QStringLiteral("Levo"), [paragraph] { paragraph(QStringLiteral("align"), ZuvDocValue()); });
    tool(formats, QStringLiteral("≡"), QStringLiteral("Centrirano"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("center")); });
    tool(formats, QStringLiteral("⯈"), QStringLiteral("Desno"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("right")); });
    tool(formats, QStringLiteral("☰"), QStringLiteral("Obostrano"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("justify")); });
    auto* heading = new QComboBox(m_toolbar);
    heading->setObjectName(QStringLiteral("zuvHelpEditorHeading"));
    heading->setFocusPolicy(Qt::NoFocus);
    heading->addItems({QStringLiteral("Normalno"), QStringLiteral("Naslov 1"), QStringLiteral("Naslov 2"), QStringLiteral("Naslov 3")});
    connect(heading, &QComboBox::activated, this, [paragraph](int level) {
        paragraph(QStringLiteral("header"), level > 0 ? ZuvDocValue(level) : ZuvDocValue());
    });
    formats->addWidget(heading);
    tool(formats, QStringLiteral("1."), QStringLiteral("Numerisana lista"), [paragraph] { paragraph(QStringLiteral("list"), QStringLiteral("ordered")); });
    tool(formats, QStringLiteral("•"), QStringLiteral("Lista"), [paragraph] { paragraph(QStringLiteral("list"), QStringLiteral("bullet")); });
    tool(formats, QStringLiteral("→"), QStringLiteral("Uvuci"), [this] { indent(1); });
    tool(formats, QStringLiteral("←"), QStringLiteral("Izvuci"), [this] { indent(-1); });
    formats->addStretch(1);

    colours->addWidget(new QLabel(QStringLiteral("Boja fonta:"), m_toolbar));
    for (const auto& [name, value] : fontColours()) {
        auto* swatch = new QToolButton(m_toolbar);
        swatch->setToolTip(name);
        swatch->setFixedSize(26, 26);
        swatch->setFocusPolicy(Qt::NoFocus);
        swatch->setProperty("zuvColour", value);
        const QString colour = value;
        connect(swatch, &QToolButton::clicked, this, [this, colour] { applyColour(colour); });
        m_swatches.append(swatch);
        colours->addWidget(swatch);
    }
    colours->addStretch(1);

    // In the paged layout the lettered list and the table go to the zoom row below.
    QHBoxLayout* zoomRow = m_settings.paged ? new QHBoxLayout : nullptr;
    QHBoxLayout* listRow = zoomRow ? zoomRow : actions;
    tool(listRow, QStringLiteral("a), b), c)"), QStringLiteral("Lista sa slovima"), [this] { letters(); });
    QToolButton* picture = tool(actions, QStringLiteral("Umetni sliku"), QStringLiteral("Umetni sliku"), [this] {
        const QString path = filePicker() ? filePicker()(this)
                                          : QFileDialog::getOpenFileName(this, QStringLiteral("Umetni sliku"), QString(),
                                                                         QStringLiteral("Slike (*.png *.jpg *.jpeg *.webp *.bmp)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            setWarning(QStringLiteral("Slika se ne može pročitati: %1").arg(file.errorString()));
            return;
        }
        insertImageBytes(file.readAll());
    });
    picture->setVisible(!m_settings.rtfFile);
    m_tableTool = tool(listRow, QStringLiteral("Tabela"), QStringLiteral("Nova tabela"), [this] {
        QCoro::Task<void> asking = newTable();
        Q_UNUSED(asking);
    });
    if (m_settings.paged) {
        tool(actions, QStringLiteral("Obriši stranicu"), QStringLiteral("Obriši stranicu"), [this] {
            QCoro::Task<void> deleting = deletePage();
            Q_UNUSED(deleting);
        });
        tool(actions, QStringLiteral("Umetni stranicu"), QStringLiteral("Umetni stranicu"), [this] { insertBlankPage(); });
    }
    actions->addStretch(1);
    m_recentRow = new QHBoxLayout;
    actions->addLayout(m_recentRow);
    if (!zoomRow)
        return;
    // The zoom row stays usable while the document is read-only or saved.
    auto* zoom = new QWidget(this);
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
    zoomTool(QStringLiteral("−"), QStringLiteral("Umanji prikaz"), [this] { setZoom(m_zoom - 0.1); });
    m_zoomText = new QLabel(QStringLiteral("100%"), zoom);
    m_zoomText->setObjectName(QStringLiteral("zuvHelpEditorZoom"));
    zoomRow->addWidget(m_zoomText);
    zoomTool(QStringLiteral("+"), QStringLiteral("Uvećaj prikaz"), [this] { setZoom(m_zoom + 0.1); });
    zoomTool(QStringLiteral("Pun prikaz (100%)"), QStringLiteral("Pun prikaz (100%)"), [this] { setZoom(1.0); });
    zoomRow->addStretch(1);
    m_page = new QLabel(QStringLiteral("Str. 1/1"), zoom);
    m_page->setObjectName(QStringLiteral("zuvHelpEditorPage"));
    zoomRow->addWidget(m_page);
    m_zoomRow = zoom;
}

void ZuvHelpEditor::clearFormatting()
{
    ZuvDocMap none;
    for (const char* key : {"bold", "italic", "underline", "strike", "font", "size", "color", "link"})
        none.set(QString::fromLatin1(key), ZuvDocValue());
    if (formatCell(none, false, {}))
        return;
    if (m_saving || m_settings.readOnly)
        return;
    const QTextCursor cursor = m_body->textCursor();
    if (cursor.hasSelection())
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), none);
    else
        m_body->setCurrentCharFormat(ZuvRichTextController::charFormat({}));
    m_body->setFocus();
}

// Each selected line one step further in or out, between 0 and 8 steps.
void ZuvHelpEditor::indent(int step)
{
    if (m_saving || m_settings.readOnly || !m_loaded)
        return;
    const QTextCursor cursor = m_body->textCursor();
    const QTextBlock first = m_controller->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = m_controller->document()->findBlock(cursor.selectionEnd());
    ZuvDelta change;
    qsizetype position = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const ZuvDocMap attributes = m_controller->paragraphAttributes(block.position());
        const ZuvDocValue* now = attributes.find(QStringLiteral("indent"));
        const int level = std::clamp((now && now->isNumber() ? int(now->number()) : 0) + step, 0, 8);
        const qsizetype end = block.position() + block.length() - 1;
        change.retain(end - position);
        change.retain(1, single(QStringLiteral("indent"), level > 0 ? ZuvDocValue(level) : ZuvDocValue()));
        position = end + 1;
        if (block == last)
            break;
    }
    m_controller->apply(change);
    m_body->setFocus();
}

void ZuvHelpEditor::refreshRecent()
{
    while (QLayoutItem* item = m_recentRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_recent.isEmpty())
        return;
    m_recentRow->addWidget(new QLabel(QStringLiteral("Simboli:"), m_toolbar));
    for (const QString& symbol : m_recent) {
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QStringLiteral("zuvHelpRecentSymbol"));
        button->setText(symbol);
        QFont font = button->font();
        font.setPointSize(14);
        button->setFont(font);
        button->setFixedSize(28, 28);
        button->setToolTip(zuvHelpSymbolName(symbol));
        button->setFocusPolicy(Qt::NoFocus);
        button->setEnabled(!m_saving);
        connect(button, &QToolButton::clicked, this, [this, symbol] { insertSymbol(symbol); });
        m_recentRow->addWidget(button);
    }
}

void ZuvHelpEditor::refreshState()
{
    const bool editable = m_loaded && !m_saving && !m_settings.readOnly;
    m_toolbar->setEnabled(editable);
    // In the zoom row, outside the toolbar.
    m_tableTool->setEnabled(editable);
    m_body->setReadOnly(!editable);
    if (m_title)
        m_title->setEnabled(!m_loading && !m_saving && !m_settings.readOnly && !m_settings.rtfFile);
    m_reload->setEnabled(!m_loading && !m_saving);
    if (m_action)
        m_action->setEnabled(editable);
    m_preview->setEnabled(m_loaded && !m_saving);
    m_save->setEnabled(editable);
    m_exit->setEnabled(!m_saving);
    m_closeIcon->setEnabled(!m_saving);
    m_progress->setVisible(m_saving);
    // The body once a topic is loaded; before, the loading indicator, or the note that it is not.
    m_loadingIndicator->setVisible(m_loading);
    m_notLoaded->setVisible(!m_loading && !m_loaded);
    m_body->setVisible(m_loaded);
    m_toolbar->setVisible(m_loaded);
    // The colour of the caret's text is marked in the palette.
    const ZuvDocMap attributes = ZuvRichTextController::charAttributes(m_body->currentCharFormat());
    const ZuvDocValue* current = attributes.find(QStringLiteral("color"));
    const QString colour = current ? current->textForm() : QStringLiteral("#000000");
    for (QToolButton* swatch : m_swatches) {
        const QString value = swatch->property("zuvColour").toString();
        const bool marked = value == colour;
        const QString mark = luminance(QColor(value)) > 0.5 ? QStringLiteral("black") : QStringLiteral("white");
        swatch->setText(marked ? QStringLiteral("✓") : QString());
        swatch->setChecked(marked);
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: %3px solid #424242; }")
                                  .arg(value, mark)
                                  .arg(marked ? 3 : 1));
    }
    if (m_page)
        refreshPages();
}

} // namespace zuv
