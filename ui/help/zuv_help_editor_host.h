#pragma once

// What the help editor gives its parts (the toolbar, the symbols, find and replace, the table
// commands) beyond its public commands: its body, its settings, whether a document is loaded, the
// title field, the table open in place and the warning line.

class QLineEdit;
class QString;

namespace zuv {

class ZuvHelpBody;
class ZuvHelpEditor;
class ZuvInlineHelpTable;
struct ZuvHelpEditorSettings;

class ZuvHelpEditorHost
{
public:
    // The editor itself: its public commands, and the widget the parts' dialogs open over.
    virtual ZuvHelpEditor& editor() = 0;
    virtual ZuvHelpBody* helpBody() const = 0;
    virtual const ZuvHelpEditorSettings& settings() const = 0;
    // A document is loaded: the parts' commands act only then.
    virtual bool loaded() const = 0;
    // The topic's title field; none in the paged layout.
    virtual QLineEdit* titleField() const = 0;
    // The table being edited in place; none when no table is open.
    virtual ZuvInlineHelpTable* inlineTable() const = 0;
    virtual void setWarning(const QString& text) = 0;

protected:
    ~ZuvHelpEditorHost() = default;
};

} // namespace zuv
