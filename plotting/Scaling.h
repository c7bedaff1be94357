// Paper lengths (millimetres at the drawing scale 1:ScaleX) into model units, and back.
#pragma once

class TScaling {
public:
    double ScaleX() const { return FScaleX; }
    void SetScaleX(double v) { FScaleX = v; }
    double UnitMultiplier() const { return FUnitMultiplier; }
    void SetUnitMultiplier(double v) { FUnitMultiplier = v; }
    double VerticalExaggeration() const { return FVerticalExaggeration; }
    void SetVerticalExaggeration(double v) { FVerticalExaggeration = v; }

    double L2G(double d) const { return d * FScaleX / FUnitMultiplier; }
    double G2L(double d) const { return FUnitMultiplier * d / FScaleX; }

private:
    double FScaleX = 500;
    double FUnitMultiplier = 1000;
    double FVerticalExaggeration = 1;
};
