// Posted events through the main window's event handler, with its floating-point guard, beside
// the same events through a plain QWidget, in one run: processor time per event of each and the
// ratio. The program's application-wide filters (the message hook, the hint window) see the
// events of both.

#include <benchmark/benchmark.h>

#include "beside_peer.h"
#include "program_windows.h"

#include <QApplication>
#include <QWidget>

namespace {

constexpr int kEvents = 100000;

// Posts the events to target and delivers them; the processor seconds it took.
double PostAndDeliver(QObject& target, QEvent::Type type) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kEvents; ++i)
        QCoreApplication::postEvent(&target, new QEvent(type));
    QCoreApplication::sendPostedEvents(&target, type);
    return ThreadSeconds() - start;
}

void BM_PostedEventsBesidePlainWidget(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    benchprogram::ProgramWindows windows;
    QWidget plain;
    const auto type = QEvent::Type(QEvent::registerEventType());
    double main = 0, widget = 0;
    for (auto _ : state) {
        main += PostAndDeliver(windows.Main(), type);
        widget += PostAndDeliver(plain, type);
    }
    const double events = double(state.iterations()) * kEvents;
    state.counters["main window ns"] = main * 1e9 / events;
    state.counters["QWidget ns"] = widget * 1e9 / events;
    state.counters["main window/QWidget"] = main / widget;
}
BENCHMARK(BM_PostedEventsBesidePlainWidget)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
