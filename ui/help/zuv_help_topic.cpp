/*
 * Reduces help topics to canonical ids, keeps the list of known topics, reads title widgets and
 * stores topics on widgets as dynamic properties. A screen marks a widget through set(); at()
 * later walks from a widget out to its window and rebuilds the strongest topic from those
 * properties. Raw ids are kept as given and reduced when id() is called, so aliases meet under one
 * registry entry. The registry is one object for the whole process and takes no lock.
 */
#include "ui/help/zuv_help_topic.h"

#include "ui/help/document/zuv_help_topic_files.h"

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVariant>
#include <QWidget>

namespace zuv {

namespace {

constexpr char kTopicProperty[] = "zuvHelpTopic";
constexpr char kTitleProperty[] = "zuvHelpTitle";
constexpr char kPriorityProperty[] = "zuvHelpPriority";

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Topics in the order first stored, with a hash from canonical id to list index. The indexes stay
// right because put() only replaces or appends; removing or reordering entries would break them.
struct Registry
{
    QList<ZuvHelpTopic> topics;
    QHash<QString, qsizetype> indexById;

    void put(const ZuvHelpTopic& topic)
    {
        const QString id = topic.id();
        if (const auto at = indexById.constFind(id); at != indexById.cend()) {
            topics[*at] = topic;
            return;
        }
        // The size before the append is the index the new topic will get, so this has to come
        // first.
        indexById.insert(id, topics.size());
        topics.append(topic);
    }
};

// Lives on the UI thread, like every screen that names topics.
Registry& registry()
{
    static Registry known = [] {
        Registry made;
        for (const ZuvHelpTopic& builtIn : {
                 ZuvHelpTopic{QStringLiteral("module:F"), QStringLiteral("Finansijsko")},
                 ZuvHelpTopic{QStringLiteral("module:R"), QStringLiteral("Robno")},
                 ZuvHelpTopic{QStringLiteral("tool:calculator"), QStringLiteral("Kalkulator")},
                 ZuvHelpTopic{QStringLiteral("tool:calendar"), QStringLiteral("Kalendar")},
                 ZuvHelpTopic{QStringLiteral("dictionary:index"), QStringLiteral("Šifarnici")},
                 ZuvHelpTopic{QStringLiteral("viewer.pdf"), QStringLiteral("Pregled PDF-a")},
             })
            made.put(builtIn);
        return made;
    }();
    return known;
}

} // namespace

QString ZuvHelpTopic::id() const { return zuvHelpCanonicalId(rawId); }

QString ZuvHelpTopic::title() const
{
    return rawId.startsWith(QLatin1String("pdf:")) ? QStringLiteral("Pregled PDF-a") : storedTitle;
}

QString ZuvHelpTopic::baseName() const { return zuvHelpBaseName(id()); }

QString ZuvHelpTopic::pdfFile() const
{
    return baseName() + QStringLiteral(".pdf");
}

const QList<ZuvHelpTopic>& ZuvHelpTopic::registry()
{
    // Qualified because a plain registry() here would name this member and call itself. The list
    // reference shows later additions, but a reference to one entry may dangle after an append.
    return zuv::registry().topics;
}

ZuvHelpTopic ZuvHelpTopic::registerTopic(const ZuvHelpTopic& topic)
{
    zuv::registry().put(topic);
    return topic;
}

ZuvHelpTopic ZuvHelpTopic::dialog(const QString& title, const QString& context)
{
    if (title == u"Izbor firme")
        return {QStringLiteral("app.firm_selection"), QStringLiteral("Izbor firme")};
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Digits go first, so that the blanks around them then merge: "Račun 12 kom" becomes "Račun
    // kom". In the other order two blanks would remain.
    const QString t = QString(title).remove(digits).replace(blanks, QStringLiteral(" ")).trimmed();
    // Hashing the context too gives equal titles from different places different ids; the first 24
    // hex digits of the digest are kept.
    return {QStringLiteral("dialog.") + sha256Hex(context + QLatin1Char('|') + t).left(24),
            t.isEmpty() ? QStringLiteral("Pomoć za dijalog") : t};
}

QList<ZuvHelpTopic::FileRow> ZuvHelpTopic::fileTable()
{
    QList<FileRow> rows;
    for (const ZuvHelpFileRow& row : zuvHelpFileTable())
        rows.append({row.key, row.canonicalId, row.baseName});
    return rows;
}

QString zuvHelpTitle(const QWidget* component)
{
    if (!component)
        return {};
    if (const auto* label = qobject_cast<const QLabel*>(component)) {
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return label->text();
    }
    QLayout* layout = component->layout();
    if (!layout)
        return {};
    QList<const QWidget*> children;
    for (int i = 0; i < layout->count(); ++i) {
        // Stretches and nested layouts have no widget and are skipped. isHidden() is false for a
        // child that only waits for its parent to be shown, so a title can be read before its
        // window appears.
        if (const QWidget* child = layout->itemAt(i)->widget(); child && !child->isHidden())
            children.append(child);
    }
    if (qobject_cast<const QHBoxLayout*>(layout) && children.size() > 1) {
        QStringList texts;
        for (const QWidget* child : children) {
            if (const QString text = zuvHelpTitle(child); !text.isEmpty())
                texts.append(text);
        }
        return texts.join(QLatin1Char(' '));
    }
    // A wrapper (margins, stretch, alignment) around one widget reads as that widget.
    return children.size() == 1 ? zuvHelpTitle(children.front()) : QString();
}

void ZuvHelpScope::set(QWidget* widget, const ZuvHelpTopic& topic, int priority)
{
    if (!widget)
        return;
    widget->setProperty(kTopicProperty, topic.rawId);
    widget->setProperty(kTitleProperty, topic.storedTitle);
    widget->setProperty(kPriorityProperty, priority);
}

std::optional<std::pair<ZuvHelpTopic, int>> ZuvHelpScope::on(const QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    const QVariant id = widget->property(kTopicProperty);
    // An empty raw id counts as no scope, so setting one takes the widget's scope away.
    if (!id.isValid() || id.toString().isEmpty())
        return std::nullopt;
    // A help id set by the dialog framework alone (no priority) counts as priority 0.
    return std::pair{ZuvHelpTopic{id.toString(), widget->property(kTitleProperty).toString()},
                     widget->property(kPriorityProperty).toInt()};
}

std::optional<ZuvHelpTopic> ZuvHelpScope::at(const QWidget* widget)
{
    std::optional<std::pair<ZuvHelpTopic, int>> strongest;
    // The window itself is still looked at before the walk ends, so a child dialog does not take
    // its owner's topic. Inner 5 against outer 9 gives the outer; 10 against 10 keeps the inner.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // Walking outwards, an outer scope wins only with a higher priority.
        if (auto scope = on(w); scope && (!strongest || scope->second > strongest->second))
            strongest = std::move(scope);
    }
    if (!strongest)
        return std::nullopt;
    return strongest->first;
}

} // namespace zuv
