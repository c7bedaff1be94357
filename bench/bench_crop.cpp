// Cropping a pseudosection picture to its content, against a plain scan of every pixel.
#include "core/ui/MM_CommonUi.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A 2400 x 1600 white picture with a drawing that leaves a white margin on every side.
QImage picture()
{
    QImage image(2400, 1600, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFFFFFFFFu);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int i = 0; i < 200; ++i)
        painter.drawLine(200 + i * 9, 150 + (i * 37) % 1200, 300 + (i * 53) % 1800, 250 + i * 6);
    painter.fillRect(600, 500, 900, 600, QColor(30, 90, 200));
    return image;
}

QRect plainScan(const QImage& image)
{
    int left = image.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != 0xFFFFFFFFu) {
                if (top < 0)
                    top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void BM_CropToContent(benchmark::State& state)
{
    const QImage image = picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(CropToContent(image));
    state.SetItemsProcessed(state.iterations() * image.width() * image.height());
}
BENCHMARK(BM_CropToContent)->Unit(benchmark::kMillisecond);

void BM_PlainScanAndCopy(benchmark::State& state)
{
    const QImage image = picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(image.copy(plainScan(image)));
    state.SetItemsProcessed(state.iterations() * image.width() * image.height());
}
BENCHMARK(BM_PlainScanAndCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
