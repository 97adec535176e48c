#include "app/startup_time.h"

#include "app/book_reader.h"
#include "app/main_form.h"
#include "view/scroll_surface.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The surface paints a frame when the window system exposes the window or answers an update
// request (an invalidated view), or by its own flush (a scroll step). The frame is on the window
// once that expose or update request has returned, or when the flush tells its observer.
class FirstFrameProbe : public QObject {
public:
    FirstFrameProbe(TAA_Main& main, std::string path) : QObject(&main), main_(main), path_(std::move(path)) {
        // The expose events go to the window system's window, made only when the window shows.
        qApp->installEventFilter(this);
        main_.Surface->OnFlushed = {&Flushed, this};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint && watched == main_.Surface && BookOpen())
            bookPainted_ = true;
        if (delivering_ || (type != QEvent::UpdateRequest && type != QEvent::Expose))
            return false;
        // Delivered from here so that the time is taken once the frame is on the window.
        delivering_ = true;
        QCoreApplication::sendEvent(watched, event);
        delivering_ = false;
        if (bookPainted_)
            Done();
        return true;
    }

private:
    bool BookOpen() const { return main_.reader && main_.reader->OpenBook(); }

    static void Flushed(void* self, TQivScroll*, const platform::Rect&) {
        auto* probe = static_cast<FirstFrameProbe*>(self);
        if (probe->BookOpen())
            probe->Done();
    }

    void Done() {
        if (done_)
            return;
        done_ = true;
        WriteStartupSeconds(path_, SecondsSinceProcessStart());
        main_.Surface->OnFlushed = {};
        qApp->removeEventFilter(this);
        deleteLater();
    }

    TAA_Main& main_;
    std::string path_;
    bool bookPainted_ = false;
    bool delivering_ = false;
    bool done_ = false;
};

}  // namespace

void WatchFirstBookFrame(TAA_Main& main) {
    const char* path = std::getenv(kStartupTimeVariable);
    if (path && *path && main.Surface)
        new FirstFrameProbe(main, path);  // owned by the window
}

double SecondsSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    // The fields after the command name, which may hold spaces and brackets itself.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // The start time is the 22nd field; the 3rd follows the bracket.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    if (!fields)
        return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const double started = double(std::strtoull(field.c_str(), nullptr, 10)) / double(ticks);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

bool WriteStartupSeconds(const std::string& path, double seconds) {
    char line[32];
    std::snprintf(line, sizeof line, "%.3f\n", seconds);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << line;
    out.close();
    return bool(out);
}
