#pragma once

// Help topics and where a screen names them. A topic is the raw id and the title a screen gives;
// many raw ids lead to one help document, so every topic reduces to a canonical id, and that id
// gives the base name of the topic's PDF under "DOC/Help/". A help scope marks a widget (a dialog,
// a panel) with a topic and a priority. Everything here runs on the UI thread and never fails.

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace zuv {

struct ZuvHelpTopic
{
    QString rawId;
    QString storedTitle;

    // The canonical id: two topics name the same help when these are equal.
    QString id() const;
    // The title shown: "Pregled PDF-a" for every PDF viewer window, else the stored title.
    QString title() const;
    // The file base name of the topic's help document, and that name with ".pdf".
    QString baseName() const;
    QString pdfFile() const;

    bool operator==(const ZuvHelpTopic& other) const = default;

    // Known topics by canonical id in the order first stored: the six built-ins, then every topic
    // a help button showed or help opened; a topic stored again replaces the one of its id.
    static const QList<ZuvHelpTopic>& registry();
    static ZuvHelpTopic registerTopic(const ZuvHelpTopic& topic);

    // The topic of a dialog that names none, from its title and the help id it was opened from.
    static ZuvHelpTopic dialog(const QString& title, const QString& context);

    // The rows of the constant topic file table: key, canonical id, file base name.
    struct FileRow
    {
        QString key;
        QString canonicalId;
        QString baseName;
    };
    static QList<FileRow> fileTable();
};

// The title text of a title widget: a label's plain text, a row's texts joined by one blank, a
// wrapper's only child's text; anything else gives "".
QString zuvHelpTitle(const QWidget* component);

class ZuvHelpScope
{
public:
    // Marks the widget and everything in it with the topic. The raw id is also the help id the
    // dialog framework reads ("zuvHelpTopic").
    static void set(QWidget* widget, const ZuvHelpTopic& topic, int priority);
    // The topic for F1 at this widget: of the scopes on it and its parents up to its window, the
    // one of the highest priority; of two with the same priority, the inner one.
    static std::optional<ZuvHelpTopic> at(const QWidget* widget);
    // The scope set on this very widget, with its priority (none when it carries none).
    static std::optional<std::pair<ZuvHelpTopic, int>> on(const QWidget* widget);
};

} // namespace zuv
