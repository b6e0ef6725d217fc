#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zuv {

class ZevaWindowsDropTarget;

// The note's attachments in the editor's "Prilozi": the files chosen or dropped, listed by name and
// path, each with its own delete mark, and read only when a note is built for the server, so that
// what is sent is the file as it is then.
class ZevaEditorAttachments : public QObject
{
public:
    // parent: the file chooser's window.
    explicit ZevaEditorAttachments(QWidget* parent);

    // The box, its drop target and the full-width "Dodaj prilog", for the tab's form.
    QLayout* build();
    // Lists the file by its path: its name is the path's last piece; nothing is read yet.
    void add(const QString& path);
    // Files chosen or dropped, in their order; empty paths are skipped.
    void addPaths(const QStringList& paths);
    void removeAt(int index);
    QStringList names() const;
    // The attachments as the form holds them, without the files' content (what tells a change).
    QJsonArray json() const;
    // The attachments as a note sent or saved carries them: every listed file read now. Throws
    // AppError "Prilog nije pronađen: " and the path for a missing file, and for one above kMaxBytes.
    QJsonArray jsonForServer() const;
    // A draft's attachments, which come with their content.
    void setFromJson(const QJsonArray& prilozi);
    ZevaWindowsDropTarget* dropTarget() const { return m_drop; }
    QLabel* noneLabel() const { return m_none; }
    // One row of the list, as shown: its name, its path and its delete mark.
    QWidget* rowWidget(int index) const;
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;

private:
    struct Attachment
    {
        QString name;
        QString path;
        // A draft's attachment carries its content; a listed file is read when the note is built.
        QString mime;
        QByteArray data;
        bool carried = false;
    };
    void redraw();
    QWidget* makeRow(const Attachment& a, int index);

    QWidget* m_parent;
    QList<Attachment> m_attachments;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<QWidget*> m_rowWidgets;
    QLabel* m_none = nullptr;
    ZevaWindowsDropTarget* m_drop = nullptr;
};

} // namespace zuv
