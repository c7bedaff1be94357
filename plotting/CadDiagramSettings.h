// The surface diagram's three settings records (diagram, axes, mesh) with change events and ini sections.
#pragma once

#include "plotting/CadCanvas.h"
#include "plotting/CadMesh.h"
#include "plotting/Triangle.h"

#include <QString>
#include <functional>

class IniFile;

// The same three rules (tdIgnore, tdReplace, tdMean) the triangulation applies.
using TCadMeshDuplicateProcessing = TTriangleDuplicateProcessing;
enum TCadMeshClipSurfaceType { scClip, scRemove, scRemoveCrossing, scRemoveReverse, scRemoveCrossingReverse };

// A setting: the value is stored, then the named event is raised (no comparison with the old value).
#define KX_SETTING(Type, Name, Default, Event)        \
public:                                               \
    Type Name() const { return F##Name; }             \
    void Set##Name(Type v)                            \
    {                                                 \
        F##Name = v;                                  \
        Raise(Event);                                 \
    }                                                 \
                                                      \
private:                                              \
    Type F##Name = Default;

#define KX_TEXT_SETTING(Name, Default, Event)         \
public:                                               \
    const QString& Name() const { return F##Name; }   \
    void Set##Name(const QString& v)                  \
    {                                                 \
        F##Name = v;                                  \
        Raise(Event);                                 \
    }                                                 \
                                                      \
private:                                              \
    QString F##Name = QStringLiteral(Default);

template <class Record>
class TCadSettingsRecord {
public:
    using TNotifyEvent = std::function<void(Record&)>;
    void LockNotify() { FNotify = false; }
    void UnlockNotify() { FNotify = true; }
    bool Notify() const { return FNotify; }

protected:
    void Raise(const TNotifyEvent& event)
    {
        if (event && FNotify)
            event(static_cast<Record&>(*this));
    }
    bool FNotify = true;
};

class TCadDiagramRecord : public TCadSettingsRecord<TCadDiagramRecord> {
public:
    const TNotifyEvent& OnChangeShowTriangles() const { return FOnChangeShowTriangles; }
    void SetOnChangeShowTriangles(TNotifyEvent e) { FOnChangeShowTriangles = std::move(e); }
    const TNotifyEvent& OnChangeValue() const { return FOnChangeValue; }
    // Raises the new handler at once.
    void SetOnChangeValue(TNotifyEvent e)
    {
        FOnChangeValue = std::move(e);
        Raise(FOnChangeValue);
    }
    void Assign(const TCadDiagramRecord& source);
    void SaveToIni(IniFile& dest) const;
    void ReadFromIni(const IniFile& source);

private:
    TNotifyEvent FOnChangeShowTriangles;
    TNotifyEvent FOnChangeValue;

    KX_SETTING(bool, ShowTriangles, false, FOnChangeShowTriangles)
    KX_SETTING(double, TitleSize, 5, FOnChangeValue)
    KX_SETTING(double, SubTitleSize, 3.5, FOnChangeValue)
    KX_SETTING(double, TitleSpacing, 2, FOnChangeValue)
    KX_SETTING(double, TitleDistance, 20, FOnChangeValue)
    KX_TEXT_SETTING(SubTitle, "Subtitle", FOnChangeValue)
    KX_TEXT_SETTING(Title, "Title", FOnChangeValue)
    KX_SETTING(bool, ShowLegend, true, FOnChangeValue)
    KX_SETTING(double, LegendDistance, 20, FOnChangeValue)
    KX_SETTING(double, LegendHeight, 5, FOnChangeValue)
    KX_SETTING(double, LegendTextDistance, 2, FOnChangeValue)
    KX_SETTING(double, LegendTextHeight, 2.5, FOnChangeValue)
    KX_TEXT_SETTING(LegendFormat, "%g", FOnChangeValue)
    KX_SETTING(double, ScaleX, 500, FOnChangeValue)
    KX_SETTING(double, VerticalExaggeration, 1, FOnChangeValue)
    KX_SETTING(bool, AutoScale, true, FOnChangeValue)
    KX_SETTING(double, LegendSize, 1, FOnChangeValue)
    KX_TEXT_SETTING(LegendLabel, "LegendLabel", FOnChangeValue)
    KX_SETTING(double, LegendLabelDistance, 2, FOnChangeValue)
    KX_SETTING(int, LegendLabelPos, 1, FOnChangeValue)
    KX_SETTING(double, LegendLabelSize, 2.5, FOnChangeValue)
};

class TCadAxesRecord : public TCadSettingsRecord<TCadAxesRecord> {
public:
    const TNotifyEvent& OnChangeAutoX() const { return FOnChangeAutoX; }
    const TNotifyEvent& OnChangeAutoY() const { return FOnChangeAutoY; }
    const TNotifyEvent& OnChangeValue() const { return FOnChangeValue; }
    void SetOnChangeAutoX(TNotifyEvent e) { FOnChangeAutoX = std::move(e); }
    void SetOnChangeAutoY(TNotifyEvent e) { FOnChangeAutoY = std::move(e); }
    void SetOnChangeValue(TNotifyEvent e) { FOnChangeValue = std::move(e); }
    void Assign(const TCadAxesRecord& source);
    void SaveToIni(IniFile& dest) const;
    void ReadFromIni(const IniFile& source);

private:
    TNotifyEvent FOnChangeAutoY;
    TNotifyEvent FOnChangeAutoX;
    TNotifyEvent FOnChangeValue;

    KX_SETTING(bool, AutoX, true, FOnChangeAutoX)
    KX_SETTING(bool, AutoY, true, FOnChangeAutoY)
    KX_SETTING(double, MinX, 0, FOnChangeValue)
    KX_SETTING(double, MaxY, 1, FOnChangeValue)
    KX_SETTING(double, MaxX, 1, FOnChangeValue)
    KX_SETTING(double, MinY, 0, FOnChangeValue)
    KX_SETTING(double, TickSize, 0.01, FOnChangeValue)
    KX_SETTING(double, TickDistanceX, 0.1, FOnChangeValue)
    KX_SETTING(double, TickDistanceY, 0.1, FOnChangeValue)
    KX_SETTING(double, TickLabelDistance, 0.02, FOnChangeValue)
    KX_SETTING(double, TickLabelSize, 0.02, FOnChangeValue)
    KX_SETTING(bool, TicksTop, true, FOnChangeValue)
    KX_SETTING(bool, TicksBottom, false, FOnChangeValue)
    KX_SETTING(bool, TicksLeft, true, FOnChangeValue)
    KX_SETTING(bool, TicksRight, true, FOnChangeValue)
    KX_SETTING(double, LabelSize, 10, FOnChangeValue)
    KX_SETTING(double, LabelDistance, 2, FOnChangeValue)
    KX_SETTING(double, LabelDistanceX, 2, FOnChangeValue)
    KX_SETTING(double, LabelDistanceY, 2, FOnChangeValue)
    KX_SETTING(double, LabelUnitSpacing, 2, FOnChangeValue)
    KX_SETTING(double, LabelUnitSize, 10, FOnChangeValue)
    KX_TEXT_SETTING(LabelUnitX, "(m)", FOnChangeValue)
    KX_TEXT_SETTING(LabelX, "x", FOnChangeValue)
    KX_TEXT_SETTING(LabelY, "y", FOnChangeValue)
    KX_TEXT_SETTING(LabelUnitY, "(m)", FOnChangeValue)
    KX_TEXT_SETTING(TickLabelFormat, "%g", FOnChangeValue)
    KX_SETTING(bool, LabelXVisible, true, FOnChangeValue)
    KX_SETTING(bool, LabelYVisible, true, FOnChangeValue)
    KX_SETTING(bool, LabelUnitXVisible, false, FOnChangeValue)
    KX_SETTING(TCadTextJustify, LabelXJustify, tjLeft, FOnChangeValue)
    KX_SETTING(bool, LabelUnitYVisible, false, FOnChangeValue)
    KX_SETTING(TCadTextJustify, LabelYJustify, tjLeft, FOnChangeValue)
    KX_SETTING(int, LabelXPosition, 0, FOnChangeValue)
    KX_SETTING(int, LabelYPosition, 0, FOnChangeValue)
};

class TCadMeshRecord : public TCadSettingsRecord<TCadMeshRecord> {
public:
    const TNotifyEvent& OnChangeValue() const { return FOnChangeValue; }
    // Raises the new handler at once.
    void SetOnChangeValue(TNotifyEvent e)
    {
        FOnChangeValue = std::move(e);
        Raise(FOnChangeValue);
    }
    void Assign(const TCadMeshRecord& source);
    void SaveToIni(IniFile& dest) const;
    void ReadFromIni(const IniFile& source);

    // Stored only; raises nothing.
    bool AlignWithSurface() const { return FAlignWithSurface; }
    void SetAlignWithSurface(bool v) { FAlignWithSurface = v; }

private:
    TNotifyEvent FOnChangeValue;
    bool FAlignWithSurface = false;

    KX_SETTING(bool, AutoLimits, true, FOnChangeValue)
    KX_SETTING(double, MinValue, -1, FOnChangeValue)
    KX_SETTING(double, MaxValue, 1, FOnChangeValue)
    KX_SETTING(TMeshType, MeshType, mtFilled, FOnChangeValue)
    KX_SETTING(bool, ClipSurface, false, FOnChangeValue)
    KX_SETTING(TCadMeshClipSurfaceType, ClipSurfaceType, scClip, FOnChangeValue)
    KX_TEXT_SETTING(TriangleExecutable, "", FOnChangeValue)
    KX_SETTING(TTriangleImplementation, TriangleImplementation, tiInternal, FOnChangeValue)
    KX_SETTING(TCadMeshDuplicateProcessing, DuplicateProcessing, tdMean, FOnChangeValue)
};

#undef KX_SETTING
#undef KX_TEXT_SETTING
