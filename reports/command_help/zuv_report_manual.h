#pragma once

// The report language's manual: a dialog with the tabs "Editor", "CMD" and "FRP", each a searchable
// list of short sections, the CMD and FRP tabs ending with their part of the command catalogue.
// "Print" sends the same content, drawn as a PDF, to the printer. The help system opens it for the
// topics "reports.editor", "reports.cmd" and "reports.frp".

#include "reports/command_help/zuv_command_catalogue.h"

#include <QFrame>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace zuv {

// One catalogue entry: "Sintaksa", the syntax, the description, the warning in the error colour
// (when there is one), "Primer" and the example. Every text can be selected and copied.
class ZuvCommandHelpContent : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvCommandHelpContent(const ZuvCommandHelp& entry, QWidget* parent = nullptr);
};

// One tab: the search field, the sections whose title and text hold the search text and, when the
// tab has a catalogue, the divider, the heading and the matching entries as expandable rows.
class ZuvManualChapterView : public QWidget
{
    Q_OBJECT

public:
    // catalogue: none for "Editor", false for the CMD entries, true for the FRP ones.
    ZuvManualChapterView(const ZuvManualChapter& chapter, std::optional<bool> catalogue, QWidget* parent = nullptr);

    QLineEdit* search() const { return m_search; }
    // What the tab shows now, for tests and the screen reader: the visible section titles and entry
    // names in order.
    QStringList visibleSections() const;
    QStringList visibleEntries() const;
    bool hasCatalogue() const { return m_heading != nullptr; }
    bool catalogueHeadingShown() const;

private:
    void filter(const QString& text);

    QLineEdit* m_search = nullptr;
    QList<QWidget*> m_sections;
    QList<QString> m_sectionKeys;
    QList<QWidget*> m_entries;
    QList<QString> m_entryKeys;
    QWidget* m_heading = nullptr;
};

// The manual's content: header with the title and the close cross, the tabs, the footer with
// "Print" and "Zatvori". Esc closes it, also from the search field.
class ZuvReportManual : public QFrame
{
    Q_OBJECT

public:
    ZuvReportManual(int firstTab, QSize size, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    ZuvManualChapterView* chapter(int tab) const;
    QPushButton* printButton() const { return m_print; }
    QPushButton* closeButton() const { return m_close; }
    QToolButton* crossButton() const { return m_cross; }

    // Draws the manual as a PDF off the UI thread and hands it to the printer; the manual stays
    // open and says nothing when that fails.
    void print();

    // What closing does: the dialog around the manual finishes.
    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    QToolButton* m_cross = nullptr;
};

// The printed manual's file name.
inline constexpr const char* kZuvReportManualFile = "ZUVWEB_Editor_CMD_FRP.pdf";

// Shows the manual over the context on its tab (0 "Editor", 1 "CMD", 2 "FRP"); completes when it
// closes. A press beside it closes it too.
QCoro::Task<> showZuvReportManual(QWidget* context, int tab);

// "Help: " + the entry's name over the context: its content, with "Zatvori"; completes when it closes.
QCoro::Task<void> showZuvCommandHelp(QWidget* context, ZuvCommandHelp entry);

} // namespace zuv
