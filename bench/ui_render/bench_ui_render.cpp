// Renders a large duplicate result in the Duplicate Finder view (offscreen) and reports how
// long it takes until every group card is on screen, until every thumbnail is set, and the
// longest time the GUI thread did not get back to its event loop (a timer probe).
//
//   bench_ui_render [--groups N] [--size WxH] [--keep-images DIR]
#include "ui/app_style.h"
#include "ui/duplicate_cards.h"
#include "ui/duplicate_results.h"
#include "ui/duplicate_tab.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Measures the longest gap between two turns of the event loop.
class StallProbe : public QObject {
public:
    explicit StallProbe(QObject *parent) : QObject(parent)
    {
        connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            if (_last >= 0)
                _longest = std::max(_longest, now - _last);
            _last = now;
        });
        _timer.setTimerType(Qt::PreciseTimer);
    }
    void start()
    {
        _longest = 0;
        _clock.start();
        _last = 0;
        _timer.start(1);
    }
    double stop_ms()
    {
        _timer.stop();
        return _longest / 1e6;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = -1;
    qint64 _longest = 0;
};

QImage make_picture(int i, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 220));
    g.setColorAt(1, QColor::fromHsv((i * 91 + 120) % 360, 200, 90));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(size.height() / 4);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
    return img;
}


} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(style::application_style_sheet());

    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("groups"), QStringLiteral("Number of image groups."), QStringLiteral("n"),
                   QStringLiteral("1000")});
    cli.addOption({QStringLiteral("size"), QStringLiteral("Picture size."), QStringLiteral("WxH"),
                   QStringLiteral("1024x768")});
    cli.addOption({QStringLiteral("images"), QStringLiteral("Folder for the pictures (kept, reused)."),
                   QStringLiteral("dir")});
    cli.process(app);

    const int n_groups = cli.value(QStringLiteral("groups")).toInt();
    const QStringList wh = cli.value(QStringLiteral("size")).split(QLatin1Char('x'));
    const QSize pic_size(wh.value(0).toInt(), wh.value(1).toInt());

    QTemporaryDir tmp;
    const QString dir = cli.isSet(QStringLiteral("images")) ? cli.value(QStringLiteral("images")) : tmp.path();
    QDir().mkpath(dir);

    // Two copies of each picture: the original and a copy in a sub-folder.
    QElapsedTimer prep;
    prep.start();
    QDir().mkpath(dir + QStringLiteral("/copies"));
    DuplicateGroupList groups;
    for (int i = 0; i < n_groups; ++i) {
        const QString a = QStringLiteral("%1/photo_%2.jpg").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
        const QString b = QStringLiteral("%1/copies/photo_%2 (copy).jpg").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::exists(a))
            make_picture(i, pic_size).save(a, "JPG", 85);
        if (!QFile::exists(b))
            QFile::copy(a, b);
        DuplicateGroup g;
        for (const QString &p : {a, b}) {
            auto f = std::make_shared<FileInfo>();
            f->path = p;
            f->filename = QFileInfo(p).fileName();
            f->size_bytes = QFileInfo(p).size();
            f->type = QStringLiteral("image");
            f->extension = QStringLiteral(".jpg");
            f->width = pic_size.width();
            f->height = pic_size.height();
            f->is_best = (p == a);
            g.append(f);
        }
        groups.append(g);
    }
    std::fprintf(stderr, "prepared %d groups of %dx%d JPEGs in %.1f s\n", n_groups, pic_size.width(),
                 pic_size.height(), prep.elapsed() / 1000.0);

    DuplicateTab tab;
    tab.resize(1140, 740);
    tab.show();
    QCoreApplication::processEvents();

    StallProbe probe(&app);
    auto *results = tab.results_widget;
    auto *bar = tab.findChild<QScrollArea *>()->verticalScrollBar();
    std::printf("groups=%d cards=%d picture=%dx%d window=1140x740\n", n_groups, n_groups * 2, pic_size.width(),
                pic_size.height());

    // Waits until the cards in view and their thumbnails are done; returns when that was.
    QElapsedTimer clock;
    auto settle = [&]() {
        double done_at = clock.nsecsElapsed() / 1e6;
        int built = -1;
        int pending = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (results->built_count() != built || tab.thumbnails_pending() != pending) {
                built = results->built_count();
                pending = tab.thumbnails_pending();
                done_at = clock.nsecsElapsed() / 1e6;
                quiet.restart();
            }
            if (pending > 0)
                quiet.restart();
        }
        return done_at;
    };

    // 1. The result arrives.
    probe.start();
    clock.start();
    tab.on_grouping_complete(groups);
    const double call_ms = clock.nsecsElapsed() / 1e6;
    const double show_ms = settle();
    std::printf("show:    on_grouping_complete returned after %.1f ms; cards in view with thumbnails after %.0f ms "
                "(%d group cards built); longest GUI stall %.1f ms\n",
                call_ms, show_ms, results->built_count(), probe.stop_ms());

    // 2. Scrolling through the whole result, one screen per turn of the event loop.
    probe.start();
    clock.restart();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double scroll_ms = settle();
    std::printf("scroll:  to the end, screen by screen: %.0f ms with thumbnails (%d group cards built); longest GUI "
                "stall %.1f ms\n",
                scroll_ms, results->built_count(), probe.stop_ms());

    // 3. A filter change rebuilds the display; then jump straight to the end.
    probe.start();
    clock.restart();
    tab._apply_filter(QStringLiteral("images"));
    const double refilter_ms = settle();
    bar->setValue(bar->maximum());
    const double jump_ms = settle();
    std::printf("filter:  rebuilt after %.0f ms, jump to end done after %.0f ms; longest GUI stall %.1f ms\n",
                refilter_ms, jump_ms, probe.stop_ms());

    // 4. Bulk marks over the whole result.
    probe.start();
    clock.restart();
    tab._deselect_all();
    tab._auto_select_best();
    const double bulk_ms = clock.nsecsElapsed() / 1e6;
    settle();
    std::printf("bulk:    Deselect all + Auto-select best %.1f ms; longest GUI stall %.1f ms\n", bulk_ms,
                probe.stop_ms());

    // 5. New scan clears the display.
    probe.start();
    clock.restart();
    tab.clear_results();
    const double clear_ms = clock.nsecsElapsed() / 1e6;
    settle();
    std::printf("clear:   %.1f ms; longest GUI stall %.1f ms\n", clear_ms, probe.stop_ms());
    return 0;
}
