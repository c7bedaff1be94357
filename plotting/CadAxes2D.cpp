#include "plotting/CadAxes2D.h"

#include "plotting/FloatFormat.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Grid positions closer than this share of a step count as one (a box edge typed as 0.3 lies on
// the grid of 0.1, whose third multiple is 0.30000000000000004).
constexpr double GridTolerance = 1e-9;

// Ticks stand on whole multiples of `step` (k x step), so that every label lies one even step from
// the next and from 0, whatever the box's edges: the positions from the first multiple at or
// above `from` while below `to` (a multiple at `to` itself is left to the caller's end rule). A
// step that is not a finite positive number, or that no longer moves the position, ends the walk;
// so does the tick cap. Returns whether any position was visited, and the last one.
bool walkTicks(double from, double to, double step, const std::function<void(double)>& draw, double& last)
{
    if (!(std::isfinite(step) && step > 0) || !std::isfinite(from) || !std::isfinite(to))
        return false;
    const double first = std::ceil(from / step - GridTolerance);
    if (!std::isfinite(first))
        return false;
    const double end = to - step * GridTolerance;
    bool any = false;
    double k = first;
    // "+ 0.0" turns a negative zero (ceil of a small negative quotient) into 0: no "-0" label.
    double v = std::max(k * step, from) + 0.0;
    for (int count = 0; v < end && count < TCadAxes2D::kMaxTicks; ++count) {
        draw(v);
        last = v;
        any = true;
        const double nextK = k + 1;
        const double next = nextK * step + 0.0;
        if (!(nextK > k) || !(next > v))
            break;
        k = nextK;
        v = next;
    }
    return any;
}

// Whether v is a whole multiple of step (within the grid tolerance).
bool onGrid(double v, double step)
{
    if (!(std::isfinite(step) && step > 0) || !std::isfinite(v))
        return false;
    const double q = v / step;
    return std::isfinite(q) && std::abs(q - std::round(q)) <= GridTolerance * std::max(1.0, std::abs(q));
}

// The end of an axis gets a tick of its own when it lies on the step grid and its gap to the last
// tick is at least the step taken as a paper length (L(step), which at scales above 1:1000 leaves
// it out); an end off the grid would put an uneven step before its label. A box narrower than a
// step, with no tick inside, still shows its end when that lies on the grid.
bool drawsEndTick(double start, double end, bool anyTick, double last, double step, double paperStep)
{
    if (!onGrid(end, step))
        return false;
    return anyTick ? end - last >= paperStep * (1 - GridTolerance) : start < end;
}

} // namespace

void TCadAxes2D::Execute()
{
    if (!FCadCanvas || !FScaling)
        return;
    TCadCanvas& c = *FCadCanvas;
    const double MinX = FMinPoint.X(), MinY = FMinPoint.Y(), MaxX = FMaxPoint.X(), MaxY = FMaxPoint.Y();
    const auto L = [this](double v) { return FScaling->L2G(v); };

    c.SetCurrentColor(255);
    c.MoveTo(MinX, MinY);
    c.LineTo(MaxX, MinY);
    c.LineTo(MaxX, MaxY);
    c.LineTo(MinX, MaxY);
    c.LineTo(MinX, MinY);

    // An axis label with its unit at x, stacked above the frame (position 0) or below it (position 1).
    const auto stackedLabel = [&](int position, double x, TCadTextJustify justify, double distance, bool unitVisible,
                                  const QString& label, const QString& unit) {
        const bool above = position == 0;
        const double edge = above ? MaxY : MinY;
        const double away = above ? 1.0 : -1.0; // every step leads away from the frame
        c.SetTextJustifyX(justify);
        c.SetTextJustifyY(above ? tjBottom : tjTop);
        if (unitVisible) {
            c.SetTextHeight(L(LabelUnitSize));
            c.TextOut(x, edge + away * L(distance), unit);
            c.SetTextHeight(L(LabelSize));
            c.TextOut(x, edge + away * L(distance) + away * L(LabelSize) + away * L(LabelUnitSpacing), label);
        } else {
            c.SetTextHeight(L(LabelSize));
            c.TextOut(x, edge + away * L(distance) + away * L(LabelSize), label);
        }
    };

    if (LabelXVisible) {
        switch (LabelXPosition) {
        case 0:
        case 1:
            stackedLabel(LabelXPosition, MaxX, LabelXJustify, LabelDistanceX, LabelUnitXVisible, LabelX, LabelUnitX);
            break;
        case 2: {
            c.SetTextJustifyX(tjRight);
            c.SetTextJustifyY(tjCenter);
            c.SetTextHeight(L(LabelSize));
            c.TextOut(MaxX + L(LabelDistanceX), MinY, LabelX);
            c.SetTextHeight(L(LabelUnitSize));
            const double w = c.TextSizeX(LabelUnitX);
            c.TextOut(MaxX + L(LabelDistanceX) + w + L(LabelUnitSpacing), MinY, LabelUnitX);
            break;
        }
        default: break;
        }
    }

    if (LabelYVisible) {
        switch (LabelYPosition) {
        case 0:
        case 1:
            stackedLabel(LabelYPosition, MinX, LabelYJustify, LabelDistanceY, LabelUnitYVisible, LabelY, LabelUnitY);
            break;
        default: break;
        }
    }

    double last = 0;
    bool any = walkTicks(MinX, MaxX, TickDistanceX, [this](double x) { DrawXTick(x); }, last);
    if (drawsEndTick(MinX, MaxX, any, last, TickDistanceX, L(TickDistanceX)))
        DrawXTick(MaxX);

    const double ve = FScaling->VerticalExaggeration();
    // The labels show y / VE: without a usable exaggeration there are no y ticks.
    if (std::isfinite(ve) && ve != 0) {
        last = 0;
        any = walkTicks(MinY, MaxY, TickDistanceY * ve, [this](double y) { DrawYTick(y); }, last);
        if (drawsEndTick(MinY, MaxY, any, last, TickDistanceY * ve, L(TickDistanceY)))
            DrawYTick(MaxY);
    }
}

void TCadAxes2D::DrawXTick(double x)
{
    TCadCanvas& c = *FCadCanvas;
    const double MinY = FMinPoint.Y(), MaxY = FMaxPoint.Y();
    const auto L = [this](double v) { return FScaling->L2G(v); };
    const QString text = FormatFloatText(TickLabelFormat, x);
    if (TicksBottom) {
        c.MoveTo(x, MinY);
        c.LineTo(x, MinY - L(TickSize));
        c.SetTextJustifyX(tjCenter);
        c.SetTextJustifyY(tjTop);
        c.SetTextHeight(L(TickLabelSize));
        c.TextOut(x, MinY - L(TickSize) - L(TickLabelDistance), text);
        c.ResetTextJustify();
    }
    if (TicksTop) {
        c.MoveTo(x, MaxY);
        c.LineTo(x, MaxY + L(TickSize));
        c.SetTextJustifyX(tjCenter);
        c.SetTextJustifyY(tjBottom);
        c.SetTextHeight(L(TickLabelSize));
        c.TextOut(x, MaxY + L(TickSize) + L(TickLabelDistance), text);
        c.ResetTextJustify();
    }
}

void TCadAxes2D::DrawYTick(double y)
{
    TCadCanvas& c = *FCadCanvas;
    const double MinX = FMinPoint.X(), MaxX = FMaxPoint.X();
    const auto L = [this](double v) { return FScaling->L2G(v); };
    const QString text = FormatFloatText(TickLabelFormat, y / FScaling->VerticalExaggeration());
    if (TicksLeft) {
        c.MoveTo(MinX, y);
        c.LineTo(MinX - L(TickSize), y);
        c.SetTextJustifyX(tjRight);
        c.SetTextJustifyY(tjCenter);
        c.SetTextHeight(L(TickLabelSize));
        c.TextOut(MinX - L(TickSize) - L(TickLabelDistance), y, text);
        c.ResetTextJustify();
    }
    if (TicksRight) {
        c.MoveTo(MaxX, y);
        c.LineTo(MaxX + L(TickSize), y);
        c.SetTextJustifyX(tjLeft);
        c.SetTextJustifyY(tjCenter);
        c.SetTextHeight(L(TickLabelSize));
        c.TextOut(MaxX + L(TickSize) + L(TickLabelDistance), y, text);
        c.ResetTextJustify();
    }
}
