#pragma once

// The rich-document editor: a help topic (the maker's support holding Ctrl on help), a paged
// document, or a free-form e-invoice attachment. It loads the document from its source, edits it
// through ZuvRichTextController (formatting, colours, lettered lists, pictures, tables, special
// symbols, find and replace, page breaks), previews it as PDF and saves it back or hands it on.

#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_search.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_help_editor_host.h"
#include "ui/help/zuv_help_repository.h"
#include "ui/help/zuv_help_symbols.h"
#include "ui/help/zuv_help_topic.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QPushButton;
class QHBoxLayout;
class QTextEdit;
class QVBoxLayout;
class QTimer;
class QToolButton;

namespace zuv {

class ZuvBusyIndicator;

class ZuvRichTextController;
class ZuvHelpBody;
class ZuvInlineTable;
class ZuvInlineHelpTable;
class ZuvHelpImageView;
class ZuvHelpEditorToolbar;
class ZuvHelpSymbolPicker;
class ZuvHelpFindReplace;
class ZuvHelpTableCommands;

// Where the editor's document comes from and goes to.
struct ZuvHelpEditorSource
{
    std::function<QCoro::Task<ZuvHelpRepository::Opened>(ZuvHelpTopic)> open;
    std::function<QCoro::Task<ZuvHelpRepository::Saved>(ZuvDocValue, std::optional<QString>)> save;
    // The server's rendering for a preview; unset: rendered here.
    std::function<QCoro::Task<QByteArray>(ZuvDocValue)> preview;

    static ZuvHelpEditorSource of(std::shared_ptr<ZuvHelpRepository> repository);
};

struct ZuvHelpEditorSettings
{
    ZuvHelpTopic topic;
    ZuvHelpEditorSource source;
    bool paged = false;
    bool readOnly = false;
    // The document is an RTF file: "Učitaj" and "Sačuvaj" for RTF files, no pictures.
    bool rtfFile = false;
    QString title;      // "Uređivanje uputstva" when empty
    QString statusText; // under the heading, outside the paged layout
    // The share of the screen's height the editor's window takes (at most the window it opens over).
    double heightShare = 0.88;
    // Given: saving hands the snapshot on and the editor closes with true.
    std::function<QCoro::Task<void>(ZuvDocValue)> onSave;
    // Given: the PDF of a preview and of the step before a save.
    std::function<QByteArray(ZuvDocValue)> pdfBuilder;
    // Given: a whole-document action (the AOP notes' "Izračunaj AOP oznake", say) behind a button
    // labelled processLabel (else "Obradi dokument"); it works on a copy of the delta under a
    // progress dialog whose "Prekini" stops it at its next step, leaving the document as it was.
    std::function<QCoro::Task<ZuvDocList>(ZuvDocList, ZuvDocumentProcessing*)> processDocument;
    QString processLabel;
    // The owner and application folder of the symbol history; none keeps symbols for this window.
    std::optional<ZuvHelpSymbolOwner> symbolOwner;
    QString applicationFolder;
    // The folder of the local asset tree ("DOC" or "TEMPLATE") the RTF file dialogs start in.
    QString assetFolder = QStringLiteral("DOC");
    // Fills a window of its own: the window's close request closes this editor (its question
    // first), and the window comes to the front once the topic is loaded.
    bool embedded = false;
};

struct ZuvHelpFindOptions
{
    QString query;
    QString replacement;
    bool caseSensitive = false;
    bool forward = true;
    bool wrap = true;
};

class ZuvHelpEditor : public QWidget, private ZuvHelpEditorHost
{
    Q_OBJECT
public:
    explicit ZuvHelpEditor(ZuvHelpEditorSettings settings, QWidget* parent = nullptr);
    ~ZuvHelpEditor() override;

    // The document that leaves the editor: {"protocol": 1, "id", "title" (trimmed), "delta"}.
    ZuvDocValue snapshot() const;

    QCoro::Task<void> load();
    // Gives true when the document was saved or handed on.
    QCoro::Task<bool> save(bool preview = false);
    QCoro::Task<void> close();

    bool dirty() const { return m_dirty; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool findOpen() const;
    bool closing() const { return m_closing; }
    QString warning() const;
    // The line that tells a save went through, until the document changes again.
    QString savedNote() const;
    QString pageLabel() const;
    // In the paged layout the A4 sheet in the body's coordinates (its viewport the text inside
    // the margins); empty in the continuous one.
    QRect sheet() const;
    QStringList recentSymbols() const;
    ZuvRichTextController* controller() const { return m_controller; }
    QTextEdit* body() const;
    ZuvHelpFindOptions& findOptions();

    // Closes the editor's frame with a result (true: saved or handed on).
    std::function<void(bool)> onClosed;
    // The embedded editor of this process whose close the window's close request runs; none
    // once it has closed.
    static ZuvHelpEditor* embeddedEditor();

    // Commands of the toolbar and the keys.
    void insertSymbol(const QString& symbol);
    // A side text's own menu with "Spec. simboli" under it, the symbols going into that field.
    void showFieldSymbolMenu(QPlainTextEdit* field, const QPoint& global);
    void letters();
    void insertImageBytes(const QByteArray& bytes);
    void insertTable(const ZuvHelpTable& table);
    // Editing of the table at `offset` in place (false when none is there), its end, its place.
    bool startTable(qsizetype offset);
    void endTable();
    void placeTable();
    QTableWidget* tableEditor() const;
    // The open table shows its embed again after a change made outside it.
    void reloadTable();
    // The live picture over the picture at `offset` (false when none is there or nothing may
    // change), its end and its place.
    bool startImage(qsizetype offset);
    void endImage();
    void placeImage();
    ZuvHelpImageView* imageView() const;
    bool imageEditable() const;
    // The table menu's row and column commands on the edited table's current cell:
    // "addRow", "deleteRow", "addColumn", "deleteColumn".
    void tableStructure(const QString& command);
    void markDirty();
    // Moves the picture or table at `from` to before position `to` as one change.
    bool moveEmbed(qsizetype from, qsizetype to);
    // The table at `offset` dragged by its move handle from `origin` to `drop` (global points):
    // dropped on its own place it only moves across and down its line, else it goes to the start
    // of the line under the drop.
    void moveTable(qsizetype offset, const QPoint& origin, const QPoint& drop);
    // Where a table dropped at the global point goes on the sheets: on the sheet nearest to it.
    qsizetype pagedDropPosition(const QString& text, const QPoint& drop) const;
    // Ctrl+Enter: a page break at the caret; "Umetni stranicu": an empty page after the one in
    // view; "Obriši stranicu": the page in view, after a question.
    void insertPageBreak();
    void insertBlankPage();
    QCoro::Task<void> deletePage();
    // The paged layout: the page at the middle of the view (from 1), the first position of every
    // page as laid out, and the zoom (0.5 to 2.0 in steps of 0.1).
    int visiblePage() const;
    std::vector<qsizetype> pageStarts() const { return m_pageStarts; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    QCoro::Task<void> find(bool replace);
    QCoro::Task<void> newTable();
    QCoro::Task<void> pasteImage();
    void applyColour(const QString& colour);
    void toggle(const QString& attribute);
    // "Ukloni formatiranje": the character formats off the selection (or the cell being edited).
    void clearFormatting();
    // The selected lines one step in (1) or out (-1).
    void indent(int step);
    // The toolbar's formatting for the table cell being edited (the registry's target of the body);
    // false when no cell editor holds the focus.
    bool formatCell(const ZuvDocMap& attributes, bool paragraph, const QString& toggle);

    // The folder the RTF file dialogs start in (the workstation's asset folders its window was
    // given), made when missing; empty: wherever the system puts them.
    QString rtfFolder() const;
    QCoro::Task<void> importRtf();
    void exportRtf();
    QCoro::Task<void> documentAction();
    QPushButton* actionButton() const { return m_action; }

    // The 16 font colours (name, value) in palette order.
    static const std::vector<std::pair<QString, QString>>& fontColours();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the parts are given of the editor.
    ZuvHelpEditor& editor() override { return *this; }
    ZuvHelpBody* helpBody() const override { return m_body; }
    const ZuvHelpEditorSettings& settings() const override { return m_settings; }
    bool loaded() const override { return m_loaded; }
    QLineEdit* titleField() const override { return m_title; }
    ZuvInlineHelpTable* inlineTable() const override;
    void setWarning(const QString& text) override;

    void build();
    // The steps of build(), in the order the editor's parts stand: the heading, title, warning and
    // toolbar; the body; the RTF file and document action rows; the buttons at the bottom.
    void buildTop(QVBoxLayout* outer);
    void buildBody(QVBoxLayout* outer);
    void buildDocumentRows(QVBoxLayout* outer);
    void buildButtons(QVBoxLayout* outer);
    void addShortcuts();
    // The PDF of a save or a preview: the settings' own builder, else the server's preview (for a
    // preview only; a save then sends none), else the document drawn here.
    QCoro::Task<QByteArray> pdfOf(ZuvDocValue document, bool preview) const;
    void refreshState();
    bool continueLetters();

    ZuvHelpEditorSettings m_settings;
    ZuvRichTextController* m_controller = nullptr;
    ZuvHelpBody* m_body = nullptr;
    QLabel* m_heading = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_saved = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvBusyIndicator* m_loadingIndicator = nullptr;
    QLabel* m_notLoaded = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_action = nullptr;
    // "Učitaj" and "Sačuvaj" of an RTF file; none otherwise.
    QPushButton* m_rtfLoad = nullptr;
    QPushButton* m_rtfSave = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exit = nullptr;
    QToolButton* m_closeIcon = nullptr;
    // The editor's parts, its children.
    ZuvHelpEditorToolbar* m_toolbar = nullptr;
    ZuvHelpSymbolPicker* m_symbols = nullptr;
    ZuvHelpFindReplace* m_finder = nullptr;
    ZuvHelpTableCommands* m_tables = nullptr;
    QPointer<ZuvInlineHelpTable> m_table;
    QPointer<ZuvHelpImageView> m_image;
    std::optional<QString> m_revision;
    void applySheetMargins(bool settle = true);
    void setSheetMargins();
    bool sheetMarginsRight() const;
    void keepSheetMargins();
    void refreshPages();
    void scrollToPage(int page);
    std::vector<qsizetype> m_pageStarts{0}; // the first position of every page, paged layout only
    double m_zoom = 1.0;
    qsizetype m_lastCaret = 0;
    bool m_pagesQueued = false;
    bool m_marginsPending = false; // the sheets' margins wait for the next edit (see applySheetMargins)
    bool m_marginsKept = false;
    QTimer* m_marginsTimer = nullptr;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_saving = false;
    bool m_closing = false;
    bool m_dirty = false;
    bool m_pasting = false;
    friend class ZuvHelpBody;
    friend class ZuvInlineTable;
};

// The editor as a modal dialog (1100 × 88 % of the screen); completes when it closes with whether
// the document was saved or handed on.
QCoro::Task<bool> showZuvHelpEditor(QWidget* context, ZuvHelpEditorSettings settings);

// "Nova tabela": a table of 1–1000 rows and 1–20 columns, or none.
QCoro::Task<std::optional<ZuvHelpTable>> createZuvHelpTable(QWidget* context);

} // namespace zuv
