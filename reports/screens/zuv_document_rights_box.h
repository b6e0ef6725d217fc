#pragma once

#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;

namespace zuv {

// The three rights of an operator over posted documents, key to mode: "A" allowed, "O" only on
// documents the operator posted, "N" not allowed.
using DocumentRightsMap = QMap<QString, QString>;

class DocumentRights
{
public:
    // The keys in their order: fin_unpost_mode, rob_unpost_mode, rob_post_gl_mode.
    static const QStringList& keys();
    // "A" for the user's own main operator "00" (compared exactly), "O" for every other operator.
    static DocumentRightsMap defaults(const QString& operatorId);
};

// The panel in which a supervisor edits the three rights of one operator's link to a firm. It keeps
// no state: every choice goes to onChange with a new map, and the host rebuilds the box with it.
class DocumentRightsBox : public QWidget
{
    Q_OBJECT

public:
    struct Input
    {
        DocumentRightsMap rights;
        bool financeEditable = false;
        bool goodsEditable = false;
        bool busy = false;
        std::function<void(const DocumentRightsMap&)> onChange;
        std::function<void()> onCopy; // none disables the copy button
    };

    explicit DocumentRightsBox(QWidget* parent = nullptr);
    // Shows the input; called again by the host with each new map.
    void build(Input input);

    QComboBox* choice(const QString& key) const { return m_choices.value(key); }
    QPushButton* copyButton() const { return m_copy; }

private:
    Input m_input;
    QMap<QString, QComboBox*> m_choices;
    QPushButton* m_copy = nullptr;
    bool m_building = false;
};

} // namespace zuv
