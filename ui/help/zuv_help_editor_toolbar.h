#pragma once

// The help editor's bars: formatting, colours, the command buttons, the recent symbols and, in
// the paged layout, the zoom row with the page number; and the formatting commands they run.

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zuv {

class ZuvHelpEditor;
class ZuvHelpEditorHost;
class ZuvFlowLayout;

class ZuvHelpEditorToolbar : public QWidget
{
    Q_OBJECT
public:
    ZuvHelpEditorToolbar(ZuvHelpEditorHost& host, QWidget* parent);

    // The zoom row of the paged layout, laid out by the editor outside the toolbar so that it stays
    // usable while the document is read-only or saved; none in the continuous layout.
    QWidget* zoomRow() const { return m_zoomRow; }
    QLabel* pageLabel() const { return m_page; }
    QLabel* zoomText() const { return m_zoomText; }

    // The tools may act, the table tool in the zoom row with them.
    void setEditable(bool editable);
    // The colour of the caret's text is marked in the palette.
    void markCaretColour();
    void refreshRecent(const QStringList& recent);

    void clearFormatting();
    void indent(int step);

private:
    ZuvHelpEditor& editor() const;
    void build(ZuvFlowLayout* formats, ZuvFlowLayout* colours, ZuvFlowLayout* actions);

    ZuvHelpEditorHost& m_host;
    QHBoxLayout* m_recentRow = nullptr;
    QList<QToolButton*> m_swatches;
    QToolButton* m_tableTool = nullptr;
    QLabel* m_zoomText = nullptr;
    QLabel* m_page = nullptr;
    QWidget* m_zoomRow = nullptr;
};

} // namespace zuv
