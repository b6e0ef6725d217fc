#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>

class QPlainTextEdit;
class QVBoxLayout;

namespace zuv {

// A field value written back: its range in code points of the text the fields were built from.
struct ZuvFieldEdit
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
};

// The text with the fields' values in their ranges, the last range first so that the earlier
// offsets stay valid. Ranges outside the text are left alone.
QString zuvApplyFieldEdits(const QString& base, QList<ZuvFieldEdit> edits);

// A parameter definition of a hidden menu option as the parameter editor gets it: every "#" at
// the start of a line with the blanks (and empty lines) before it taken away; and the edited
// definition back with the marks on every line after the first, so the option stays hidden.
QString zuvWithoutHiddenMarks(const QString& definition);
QString zuvWithHiddenMarks(const QString& definition);

// The section view of a menu or report layout: one card per section of the server's analysis, in
// its order. A card opens (Enter or a double click) to its definition values, each in an editor of
// its own, keyed by where the value starts; menu options carry the buttons that move, hide, show
// and delete them. The view only shows and edits: every structural change is asked of its window.
class ZuvReportSectionView : public QScrollArea
{
    Q_OBJECT
public:
    explicit ZuvReportSectionView(QWidget* parent = nullptr);

    // New sections over the text they were cut from: the field editors anew, nothing edited.
    void setSections(const QJsonArray& sections, const QString& text);
    // The selection after a design action: the card of the menu option `focus`, opened.
    void focusMenuOption(int focus);
    // The selection when the file opens at a menu option's line.
    void focusLine(int line);
    void setBusy(bool busy);
    void setReadOnly(bool readOnly);

    // The text with every field's value written into it (the same text when nothing was edited).
    QString appliedText() const;
    bool fieldsDirty() const { return m_fieldsDirty; }
    void clearFieldsDirty() { m_fieldsDirty = false; }

    const QJsonArray& sections() const { return m_sections; }
    int selectedSection() const { return m_selected; }
    int expandedSection() const { return m_expanded; }
    QPlainTextEdit* fieldEditor(qsizetype start) const { return m_fields.value(start); }
    int menuOptionCount() const;
    void selectSection(int index, bool toggle = false);

signals:
    void designRequested(const QString& action, int menuIndex);
    // The parameter editor for the field starting at `start`.
    void parametersRequested(qsizetype start, bool hidden);
    void openFileRequested(const QString& name);
    void fieldsEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* card(const QJsonObject& section, int index);
    QWidget* fieldRow(const QJsonObject& field, QWidget* parent);
    void scrollToCard(int index, bool toTop);

    QJsonArray m_sections;
    QString m_base;
    QHash<qsizetype, QPlainTextEdit*> m_fields;
    QWidget* m_store = nullptr; // holds the editors of closed cards
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QList<QWidget*> m_headers;
    int m_selected = 0;
    int m_expanded = -1;
    bool m_busy = false;
    bool m_readOnly = false;
    bool m_fieldsDirty = false;
    bool m_building = false;
    QElapsedTimer m_lastFieldTap;
    QPointer<QPlainTextEdit> m_lastTappedField;
};

} // namespace zuv
