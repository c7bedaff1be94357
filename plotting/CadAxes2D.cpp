#include "plotting/CadAxes2D.h"

#include "plotting/FloatFormat.h"

#include <cmath>
#include <functional>

namespace {

// Positions from `from` while below `to`, each `step` further. A step that is not a finite
// positive number, or that no longer moves the position, ends the walk; so does the tick cap.
// Returns whether any position was visited, and the last one.
bool walkTicks(double from, double to, double step, const std::function<void(double)>& draw, double& last)
{
    if (!(std::isfinite(step) && step > 0) || !std::isfinite(from) || !std::isfinite(to))
        return false;
    bool any = false;
    double v = from;
    for (int count = 0; v < to && count < TCadAxes2D::kMaxTicks; ++count) {
        draw(v);
        last = v;
        any = true;
        const double next = v + step;
        if (!(next > v))
            break;
        v = next;
    }
    return any;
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

    if (LabelXVisible) {
        switch (LabelXPosition) {
        case 0:
            c.SetTextJustifyX(LabelXJustify);
            c.SetTextJustifyY(tjBottom);
            if (LabelUnitXVisible) {
                c.SetTextHeight(L(LabelUnitSize));
                c.TextOut(MaxX, MaxY + L(LabelDistanceX), LabelUnitX);
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MaxX, MaxY + L(LabelDistanceX) + L(LabelSize) + L(LabelUnitSpacing), LabelX);
            } else {
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MaxX, MaxY + L(LabelDistanceX) + L(LabelSize), LabelX);
            }
            break;
        case 1:
            c.SetTextJustifyX(LabelXJustify);
            c.SetTextJustifyY(tjTop);
            if (LabelUnitXVisible) {
                c.SetTextHeight(L(LabelUnitSize));
                c.TextOut(MaxX, MinY - L(LabelDistanceX), LabelUnitX);
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MaxX, MinY - L(LabelDistanceX) - L(LabelSize) - L(LabelUnitSpacing), LabelX);
            } else {
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MaxX, MinY - L(LabelDistanceX) - L(LabelSize), LabelX);
            }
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
            c.SetTextJustifyX(LabelYJustify);
            c.SetTextJustifyY(tjBottom);
            if (LabelUnitYVisible) {
                c.SetTextHeight(L(LabelUnitSize));
                c.TextOut(MinX, MaxY + L(LabelDistanceY), LabelUnitY);
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MinX, MaxY + L(LabelDistanceY) + L(LabelSize) + L(LabelUnitSpacing), LabelY);
            } else {
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MinX, MaxY + L(LabelDistanceY) + L(LabelSize), LabelY);
            }
            break;
        case 1:
            c.SetTextJustifyX(LabelYJustify);
            c.SetTextJustifyY(tjTop);
            if (LabelUnitYVisible) {
                c.SetTextHeight(L(LabelUnitSize));
                c.TextOut(MinX, MinY - L(LabelDistanceY), LabelUnitY);
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MinX, MinY - L(LabelDistanceY) - L(LabelSize) - L(LabelUnitSpacing), LabelY);
            } else {
                c.SetTextHeight(L(LabelSize));
                c.TextOut(MinX, MinY - L(LabelDistanceY) - L(LabelSize), LabelY);
            }
            break;
        default: break;
        }
    }

    double last = 0;
    if (walkTicks(MinX, MaxX, TickDistanceX, [this](double x) { DrawXTick(x); }, last) &&
        MaxX - last >= L(TickDistanceX))
        DrawXTick(MaxX);

    const double ve = FScaling->VerticalExaggeration();
    // The labels show y / VE: without a usable exaggeration there are no y ticks.
    if (std::isfinite(ve) && ve != 0) {
        last = 0;
        if (walkTicks(MinY, MaxY, TickDistanceY * ve, [this](double y) { DrawYTick(y); }, last) &&
            MaxY - last >= L(TickDistanceY))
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
