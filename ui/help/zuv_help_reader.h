#pragma once

// The help reader: the topics on the left ("Sadržaj", searched by title), the selected topic's PDF
// on the right, "Print" and "Zatvori" below. Shown as a dialog or as a help window's content.

#include "ui/help/zuv_help_repository.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace zuv {

class ZuvBusyIndicator;

class ZuvPdfZoomViewer;

class ZuvHelpReader : public QWidget
{
    Q_OBJECT

public:
    ZuvHelpReader(ZuvHelpTopic topic, std::shared_ptr<ZuvHelpRepository> repository, bool separateWindow,
                  QWidget* parent = nullptr);
    ~ZuvHelpReader() override;

    const ZuvHelpTopic& selected() const { return m_selected; }
    const QList<ZuvHelpTopic>& topics() const { return m_topics; }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    bool hasDocument() const { return !m_document.isEmpty(); }
    // The PDF on show.
    QByteArray document() const { return m_document; }
    // "Pomoć — " and the selected topic's title.
    QString heading() const;
    QString message() const;

    QListWidget* list() const { return m_list; }
    QLineEdit* search() const { return m_search; }
    QComboBox* dropDown() const { return m_dropDown; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* closeButton() const { return m_close; }
    ZuvPdfZoomViewer* viewer() const { return m_viewer; }

    void select(const ZuvHelpTopic& topic);
    void print();

    // What "Zatvori" does: close the dialog or the window around the reader.
    std::function<void()> onClose;
    // Prints a PDF the way "Print" does (the printer of the page's window's workstation, else the
    // print dialog); returns a failure text, empty when printed or cancelled.
    static QString printDocument(QWidget* page, const QByteArray& pdf, const QString& jobName);

signals:
    void headingChanged(const QString& heading);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> read(ZuvHelpTopic topic, int request);
    void refreshList();
    void refreshPane();
    void fitLayout();

    ZuvHelpTopic m_selected;
    std::shared_ptr<ZuvHelpRepository> m_repo;
    bool m_separateWindow = false;
    QList<ZuvHelpTopic> m_topics;
    QByteArray m_document;
    QString m_error;
    bool m_loading = true;
    bool m_started = false;
    int m_request = 0;
    std::shared_ptr<bool> m_alive;

    QLabel* m_heading = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_divider = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QComboBox* m_dropDown = nullptr;
    QStackedWidget* m_pane = nullptr;
    ZuvBusyIndicator* m_loadingIndicator = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_viewerPage = nullptr;
    ZuvPdfZoomViewer* m_viewer = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace zuv
