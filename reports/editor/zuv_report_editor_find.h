#pragma once

#include "reports/editor/zuv_report_editor_state.h"

#include <QString>

#include <functional>

class QPlainTextEdit;
class QWidget;

namespace zuv {

class ZuvEditorLines;

// What find and go-to-line ask of the editor window they work in.
struct ZuvEditorFindCalls
{
    // Pending field edits into the text and the code view shown: find and go-to work on the text.
    std::function<void()> showCodeView;
    // The code view's text anew from the lines, the caret on `line` (from 0) at `column`.
    std::function<void(int line, int column)> showText;
    std::function<void()> updateTitle;
};

// Find, replace and go-to-line of the report editor's code view, with the find dialog's texts and
// letter-case choice, which live as long as the editor so that they are there when it opens again.
class ZuvReportEditorFind
{
public:
    ZuvReportEditorFind(QWidget* editor, QPlainTextEdit* code, ZuvEditorLines& lines, ZuvReportEditorState& state,
                        ZuvEditorFindCalls calls);

    void goToLine(int line);
    // Every hit of the text replaced ("Zameni sve"), by the find dialog's letter-case choice;
    // answers their number.
    int replaceAll(const QString& find, const QString& with);
    // The next hit of the text from the selection on, selected (from the top once more at the end).
    bool find(const QString& text);
    // "Pronađi" (Ctrl+F), or "Pronađi i zameni" (Ctrl+H) with `replace`.
    void openFind(bool replace);
    // "Skok na liniju" (Ctrl+G / Ctrl+L).
    void openGoToLine();

private:
    // "Pronađi sledeće", or "Zameni / dalje" with `replace`: the current hit replaced first when
    // the selection is one, then the next hit selected; false when there is none.
    bool search(bool replace);
    Qt::CaseSensitivity findCase() const;

    QWidget* m_editor;
    QPlainTextEdit* m_code;
    ZuvEditorLines& m_lines;
    ZuvReportEditorState& m_state;
    ZuvEditorFindCalls m_calls;
    QString m_findQuery;
    QString m_replacement;
    bool m_ignoreCase = true;
    bool m_findOpen = false;
};

} // namespace zuv
