// A bare Qt widget program that shows what zuv_web's first window shows, as anyone would write it
// with Qt alone: a window of the same size holding the same kinds of widgets with the same texts
// (a bold heading with a grey version beside it, grey notes, labels, a drop-down list, three entry
// fields, two buttons, one of them disabled), laid out in one column. On its first paint it prints
// "zuv-first-frame WxH" as zuv_web does under ZUV_FIRST_FRAME_PROBE and ends. zuv_web's start to
// its first window is measured against it (zuv_first_window_bench); with --empty it shows the
// window without anything in it, the plainest start there is.

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class BareWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_seen)
            return;
        m_seen = true;
        std::printf("zuv-first-frame %dx%d\n", width(), height());
        std::fflush(stdout);
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    }

private:
    bool m_seen = false;
};

QFont boldScaled(QFont font, double scale)
{
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: grey;"));
    return label;
}

void fillForm(QWidget* window)
{
    auto* outer = new QHBoxLayout(window);
    auto* form = new QWidget(window);
    form->setMaximumWidth(480);
    outer->addStretch();
    outer->addWidget(form, 1);
    outer->addStretch();
    auto* layout = new QVBoxLayout(form);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("ZUV-WEB"), form);
    title->setFont(boldScaled(title->font(), 1.8));
    titleRow->addWidget(title);
    titleRow->addWidget(note(QStringLiteral("ver. 1.0.14"), form), 0, Qt::AlignBottom);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    layout->addWidget(note(QStringLiteral("Aktivacija aplikacije"), form));
    layout->addWidget(new QLabel(QStringLiteral("Registracija na serveru"), form));
    auto* target = new QComboBox(form);
    target->addItems({QStringLiteral("Automatski prema PIB-u"), QStringLiteral("ZUV WEB"), QStringLiteral("Lokalni server korisnika")});
    layout->addWidget(target);
    auto* server = new QLabel(QStringLiteral("ZUV-WEB"), form);
    server->setFont(boldScaled(server->font(), 1.2));
    layout->addWidget(server);
    layout->addWidget(note(QStringLiteral("http://127.0.0.1:9"), form));
    layout->addWidget(new QLabel(QStringLiteral("PIB"), form));
    layout->addWidget(new QLineEdit(form));
    layout->addWidget(new QLabel(QStringLiteral("Email"), form));
    layout->addWidget(new QLineEdit(form));
    layout->addWidget(new QPushButton(QStringLiteral("Pošalji zahtev za dobijanje koda"), form));
    layout->addWidget(new QLabel(QStringLiteral("Kod iz email poruke"), form));
    auto* code = new QLineEdit(form);
    code->setEnabled(false);
    layout->addWidget(code);
    layout->addWidget(note(QStringLiteral("Kod važi 5 minuta."), form));
    auto* confirm = new QPushButton(QStringLiteral("Potvrdi aktivaciju"), form);
    confirm->setEnabled(false);
    layout->addWidget(confirm);
    layout->addStretch();
}

} // namespace

int main(int argc, char** argv)
{
    const bool empty = argc > 1 && std::strcmp(argv[1], "--empty") == 0;
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("ZUV-WEB"));
    if (!empty)
        fillForm(&window);
    window.resize(560, 760);
    window.show();
    return app.exec();
}
