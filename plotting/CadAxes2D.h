// The axes of a surface diagram: box frame, ticks with value labels and axis labels.
#pragma once

#include "plotting/CadCanvas.h"
#include "plotting/Scaling.h"

#include <QString>

class TCadAxes2D {
public:
    // Ticks per axis are capped so that no settings value can flood the display list.
    static constexpr int kMaxTicks = 10000;

    TCadCanvas* CadCanvas() const { return FCadCanvas; }
    void SetCadCanvas(TCadCanvas* c) { FCadCanvas = c; }
    TScaling* Scaling() const { return FScaling; }
    void SetScaling(TScaling* s) { FScaling = s; }
    TCadPoint& MinPoint() { return FMinPoint; }
    TCadPoint& MaxPoint() { return FMaxPoint; }
    const TCadPoint& MinPoint() const { return FMinPoint; }
    const TCadPoint& MaxPoint() const { return FMaxPoint; }

    void Execute();

    double TickDistanceX = 0.1;
    double TickDistanceY = 0.1;
    double TickSize = 1;
    double TickLabelSize = 2.5;
    double TickLabelDistance = 0.5;
    bool TicksTop = false;
    bool TicksBottom = false;
    bool TicksLeft = false;
    bool TicksRight = false;
    QString LabelUnitY = QStringLiteral("(m)");
    QString LabelX = QStringLiteral("x");
    QString LabelUnitX = QStringLiteral("(m)");
    QString LabelY = QStringLiteral("y");
    QString TickLabelFormat;
    double LabelSize = 2.5;
    double LabelDistanceX = 2;
    double LabelDistanceY = 2;
    double LabelUnitSpacing = 2;
    double LabelUnitSize = 2.5;
    double LabelDistance = 2;
    bool LabelXVisible = true;
    bool LabelYVisible = true;
    TCadTextJustify LabelXJustify = tjRight;
    TCadTextJustify LabelYJustify = tjLeft;
    int LabelXPosition = 0;
    int LabelYPosition = 1;
    bool LabelUnitXVisible = false;
    bool LabelUnitYVisible = false;

private:
    void DrawXTick(double x);
    void DrawYTick(double y);

    TCadCanvas* FCadCanvas = nullptr;
    TCadPoint FMinPoint{0, 0};
    TCadPoint FMaxPoint{1, 1};
    TScaling* FScaling = nullptr;
};
