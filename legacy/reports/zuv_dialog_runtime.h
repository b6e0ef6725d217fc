#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QSet>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

class ZuvArgs;
class ZuvControl;
class ZuvRuntime;

// The legacy dialog functions of one run: DEFINEWDIALOG and the control makers keep every control
// the program creates, and ACTIVATEWDIALOG asks "cmd_dialog" questions until a code block closes
// the dialog, applying each answer to the controls and their variables. Questions go out through
// `ask` (the job's question channel); it blocks the run's thread until the client answers.
class ZuvUIRuntime
{
public:
    using Ask = std::function<QVariant(const QVariantMap& question)>;

    static constexpr int kShift = 65552;
    static constexpr int kCtrl = 65553;
    static constexpr int kAlt = 65554;

    ZuvUIRuntime(ZuvRuntime& runtime, Ask ask);
    ~ZuvUIRuntime();
    ZuvUIRuntime(const ZuvUIRuntime&) = delete;
    ZuvUIRuntime& operator=(const ZuvUIRuntime&) = delete;

    ZuvRuntime& runtime() { return m_runtime; }
    const std::vector<std::shared_ptr<ZuvControl>>& controls() const { return m_controls; }
    const std::shared_ptr<ZuvControl>& currentWindow() const { return m_currentWindow; }
    const std::optional<QString>& error() const { return m_error; }
    const QSet<int>& heldKeys() const { return m_heldKeys; }

    // Controls join the run's list once, in creation order.
    void add(const std::shared_ptr<ZuvControl>& control);
    // The control of this run that the value holds; "Nepoznat roditeljski prozor" otherwise.
    std::shared_ptr<ZuvControl> own(const ZuvValue& value) const;
    bool isOwn(const ZuvValue& value) const;
    // Nothing on the way to the top is closed, hidden, disabled or an inactive tab page.
    static bool available(const ZuvControl& control);
    // The controls whose nearest enclosing dialog is this one, in creation order.
    std::vector<std::shared_ptr<ZuvControl>> controlsOf(const ZuvControl& dialog) const;
    // The "cmd_dialog" question for the dialog as it stands now.
    QVariantMap question(const ZuvControl& dialog);

private:
    void registerFunctions();
    std::shared_ptr<ZuvControl> parent(const ZuvValue& argument) const;
    std::shared_ptr<ZuvControl> make(const QString& kind, const ZuvArgs& args, int parentAt = 4, int valueAt = -1);
    ZuvValue activate(const ZuvValue& dialog, const ZuvValue& modeless, const ZuvValue& block);
    // Applies one answer to the dialog's controls and runs the blocks it calls for.
    void apply(ZuvControl& dialog, const QVariant& answer);

    ZuvRuntime& m_runtime;
    Ask m_ask;
    std::vector<std::shared_ptr<ZuvControl>> m_controls;
    std::shared_ptr<ZuvControl> m_currentWindow;
    std::optional<QString> m_error;
    QSet<int> m_heldKeys;
    std::shared_ptr<ZuvControl> m_focus;
};

} // namespace zuv
