// A bare Qt widget program: one window of zuv_web's first size, shown; on its first paint it prints
// "zuv-first-frame WxH" as zuv_web does under ZUV_FIRST_FRAME_PROBE and ends. zuv_web's start to its
// first window is measured against it (zuv_first_window_bench).

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(1100, 760);
    window.show();
    return app.exec();
}
