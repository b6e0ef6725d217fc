#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace zuv {

class ZuvRuntime;

// One visible item of a report menu.
struct ZuvMenuItem
{
    QString label;      // display-converted
    ZuvValue call;      // a program name, a code block or a macro's value
    ZuvValue parameters; // parameter definitions asked before the call; nil when none
    QString where;       // the file and line of the item's parameters, for their errors
};

// The menu part of a run: MNU menus of report prompts, ICH choice files of programs and menus built
// from arrays (IZV_MNU). Items whose condition fails are hidden; the choice is asked through the
// run's menu callback.
class ZuvMenu
{
public:
    using Choose = std::function<int(const QString& title, const QStringList& items)>;
    using ReadText = std::function<std::optional<QString>(const QString& name)>;
    using Decision = std::function<void(int choice)>;

    ZuvMenu(ZuvRuntime& runtime, Choose choose, ReadText readText, Decision decision);

    struct Parsed
    {
        QList<ZuvMenuItem> entries;
        QString title;
    };
    Parsed parse(const ZuvValue& source, bool ich = false, const std::optional<QString>& title = std::nullopt);
    QString label(const QString& text);
    // The item's parameter definitions: its text evaluated, a wrong value the menu's error on the
    // parameters' line.
    ZuvValue definitions(const ZuvMenuItem& item);
    // IZV_MNU: source, two values for the parameters and a block, title, run flag.
    ZuvValue call(const ZuvList& args);

private:
    ZuvRuntime& m_runtime;
    Choose m_choose;
    ReadText m_readText;
    Decision m_decision;
};

} // namespace zuv
