#include "plotting/CadDiagramSettings.h"

#include "common/IniFile.h"
#include "plotting/FloatFormat.h"

#include <cmath>

namespace {

// Ini readers that leave the setting unchanged when the key is missing or unreadable. Numbers
// must be finite: "nan" or "inf" in a settings file would break every drawing that uses them.
void readDouble(const IniFile& ini, const QString& section, const char* key, double& field)
{
    const double v = ini.readFloat(section, QLatin1String(key), field);
    if (std::isfinite(v))
        field = v;
}

void readBool(const IniFile& ini, const QString& section, const char* key, bool& field)
{
    field = ini.readBool(section, QLatin1String(key), field);
}

void readInt(const IniFile& ini, const QString& section, const char* key, int& field)
{
    field = ini.readInteger(section, QLatin1String(key), field);
}

void readText(const IniFile& ini, const QString& section, const char* key, QString& field)
{
    if (ini.valueExists(section, QLatin1String(key)))
        field = ini.readString(section, QLatin1String(key), field);
}

// A format string is used only when it is one the safe formatter accepts.
void readFormat(const IniFile& ini, const QString& section, const char* key, QString& field)
{
    if (!ini.valueExists(section, QLatin1String(key)))
        return;
    const QString v = ini.readString(section, QLatin1String(key), field);
    if (IsSafeFloatFormat(v))
        field = v;
}

// Justification codes: left 0, center 1, right 2; a missing key reads as 0.
void readJustify(const IniFile& ini, const QString& section, const char* key, TCadTextJustify& field)
{
    switch (ini.readInteger(section, QLatin1String(key), 0)) {
    case 0: field = tjLeft; break;
    case 1: field = tjCenter; break;
    case 2: field = tjRight; break;
    default: break;
    }
}

void writeJustify(IniFile& ini, const QString& section, const char* key, TCadTextJustify j)
{
    switch (j) {
    case tjLeft: ini.writeInteger(section, QLatin1String(key), 0); break;
    case tjCenter: ini.writeInteger(section, QLatin1String(key), 1); break;
    case tjRight: ini.writeInteger(section, QLatin1String(key), 2); break;
    default: break; // tjTop and tjBottom are not written
    }
}

} // namespace

void TCadDiagramRecord::Assign(const TCadDiagramRecord& s)
{
    FShowTriangles = s.FShowTriangles;
    FTitleSize = s.FTitleSize;
    FSubTitleSize = s.FSubTitleSize;
    FTitleSpacing = s.FTitleSpacing;
    FTitleDistance = s.FTitleDistance;
    FSubTitle = s.FSubTitle;
    FTitle = s.FTitle;
    FShowLegend = s.FShowLegend;
    FLegendDistance = s.FLegendDistance;
    FLegendHeight = s.FLegendHeight;
    FLegendTextDistance = s.FLegendTextDistance;
    FLegendTextHeight = s.FLegendTextHeight;
    FLegendFormat = s.FLegendFormat;
    FScaleX = s.FScaleX;
    FVerticalExaggeration = s.FVerticalExaggeration;
    FAutoScale = s.FAutoScale;
    FLegendSize = s.FLegendSize;
    FLegendLabel = s.FLegendLabel;
    FLegendLabelDistance = s.FLegendLabelDistance;
    FLegendLabelPos = s.FLegendLabelPos;
    FLegendLabelSize = s.FLegendLabelSize;
}

void TCadDiagramRecord::SaveToIni(IniFile& ini) const
{
    const QString s = QStringLiteral("Diagram");
    ini.writeBool(s, QStringLiteral("ShowTriangles"), FShowTriangles);
    ini.writeFloat(s, QStringLiteral("TitleSize"), FTitleSize);
    ini.writeFloat(s, QStringLiteral("SubTitleSize"), FSubTitleSize);
    ini.writeFloat(s, QStringLiteral("TitleSpacing"), FTitleSpacing);
    ini.writeFloat(s, QStringLiteral("TitleDistance"), FTitleDistance);
    ini.writeString(s, QStringLiteral("SubTitle"), FSubTitle);
    ini.writeString(s, QStringLiteral("Title"), FTitle);
    ini.writeBool(s, QStringLiteral("ShowLegend"), FShowLegend);
    ini.writeFloat(s, QStringLiteral("LegendDistance"), FLegendDistance);
    ini.writeFloat(s, QStringLiteral("LegendHeight"), FLegendHeight);
    ini.writeFloat(s, QStringLiteral("LegendTextHeight"), FLegendTextHeight);
    ini.writeFloat(s, QStringLiteral("LegendTextDistance"), FLegendTextDistance);
    ini.writeString(s, QStringLiteral("LegendFormat"), FLegendFormat);
    ini.writeFloat(s, QStringLiteral("ScaleX"), FScaleX);
    ini.writeFloat(s, QStringLiteral("VerticalExaggeration"), FVerticalExaggeration);
    ini.writeBool(s, QStringLiteral("AutoScale"), FAutoScale);
    ini.writeFloat(s, QStringLiteral("LegendSize"), FLegendSize);
    ini.writeString(s, QStringLiteral("LegendLabel"), FLegendLabel);
    ini.writeFloat(s, QStringLiteral("LegendLabelDistance"), FLegendLabelDistance);
    ini.writeInteger(s, QStringLiteral("LegendLabelPos"), FLegendLabelPos);
    ini.writeFloat(s, QStringLiteral("LegendLabelSize"), FLegendLabelSize);
}

void TCadDiagramRecord::ReadFromIni(const IniFile& ini)
{
    const QString s = QStringLiteral("Diagram");
    readBool(ini, s, "ShowTriangles", FShowTriangles);
    readDouble(ini, s, "TitleSize", FTitleSize);
    readDouble(ini, s, "SubTitleSize", FSubTitleSize);
    readDouble(ini, s, "TitleSpacing", FTitleSpacing);
    readDouble(ini, s, "TitleDistance", FTitleDistance);
    readText(ini, s, "SubTitle", FSubTitle);
    readText(ini, s, "Title", FTitle);
    readBool(ini, s, "ShowLegend", FShowLegend);
    readDouble(ini, s, "LegendDistance", FLegendDistance);
    readDouble(ini, s, "LegendHeight", FLegendHeight);
    readDouble(ini, s, "LegendTextHeight", FLegendTextHeight);
    readDouble(ini, s, "LegendTextDistance", FLegendTextDistance);
    readFormat(ini, s, "LegendFormat", FLegendFormat);
    readDouble(ini, s, "ScaleX", FScaleX);
    readDouble(ini, s, "VerticalExaggeration", FVerticalExaggeration);
    readBool(ini, s, "AutoScale", FAutoScale);
    readDouble(ini, s, "LegendSize", FLegendSize);
    readText(ini, s, "LegendLabel", FLegendLabel);
    readDouble(ini, s, "LegendLabelDistance", FLegendLabelDistance);
    readInt(ini, s, "LegendLabelPos", FLegendLabelPos);
    readDouble(ini, s, "LegendLabelSize", FLegendLabelSize);
}

void TCadAxesRecord::Assign(const TCadAxesRecord& s)
{
    FAutoX = s.FAutoX;
    FAutoY = s.FAutoY;
    FMinX = s.FMinX;
    FMaxY = s.FMaxY;
    FMaxX = s.FMaxX;
    FMinY = s.FMinY;
    FTickSize = s.FTickSize;
    FTickDistanceX = s.FTickDistanceX;
    FTickDistanceY = s.FTickDistanceY;
    FTickLabelDistance = s.FTickLabelDistance;
    FTickLabelSize = s.FTickLabelSize;
    FTicksTop = s.FTicksTop;
    FTicksBottom = s.FTicksBottom;
    FTicksLeft = s.FTicksLeft;
    FTicksRight = s.FTicksRight;
    FLabelSize = s.FLabelSize;
    FLabelDistance = s.FLabelDistance;
    FLabelDistanceX = s.FLabelDistanceX;
    FLabelDistanceY = s.FLabelDistanceY;
    FLabelUnitSpacing = s.FLabelUnitSpacing;
    FLabelUnitSize = s.FLabelUnitSize;
    FLabelUnitX = s.FLabelUnitX;
    FLabelX = s.FLabelX;
    FLabelY = s.FLabelY;
    FLabelUnitY = s.FLabelUnitY;
    FTickLabelFormat = s.FTickLabelFormat;
    FLabelXVisible = s.FLabelXVisible;
    FLabelYVisible = s.FLabelYVisible;
    FLabelUnitXVisible = s.FLabelUnitXVisible;
    FLabelXJustify = s.FLabelXJustify;
    FLabelUnitYVisible = s.FLabelUnitYVisible;
    FLabelYJustify = s.FLabelYJustify;
    FLabelXPosition = s.FLabelXPosition;
    FLabelYPosition = s.FLabelYPosition;
}

void TCadAxesRecord::SaveToIni(IniFile& ini) const
{
    const QString s = QStringLiteral("Axes");
    ini.writeBool(s, QStringLiteral("AutoX"), FAutoX);
    ini.writeBool(s, QStringLiteral("AutoY"), FAutoY);
    ini.writeFloat(s, QStringLiteral("MinX"), FMinX);
    ini.writeFloat(s, QStringLiteral("MaxX"), FMaxX);
    ini.writeFloat(s, QStringLiteral("MinY"), FMinY);
    ini.writeFloat(s, QStringLiteral("MaxY"), FMaxY);
    ini.writeFloat(s, QStringLiteral("TickDistanceX"), FTickDistanceX);
    ini.writeFloat(s, QStringLiteral("TickDistanceY"), FTickDistanceY);
    ini.writeFloat(s, QStringLiteral("TickSize"), FTickSize);
    ini.writeFloat(s, QStringLiteral("TickLabelDistance"), FTickLabelDistance);
    ini.writeFloat(s, QStringLiteral("TickLabelSize"), FTickLabelSize);
    ini.writeString(s, QStringLiteral("TickLabelFormat"), FTickLabelFormat);
    ini.writeBool(s, QStringLiteral("TicksTop"), FTicksTop);
    ini.writeBool(s, QStringLiteral("TicksBottom"), FTicksBottom);
    ini.writeBool(s, QStringLiteral("TicksLeft"), FTicksLeft);
    ini.writeBool(s, QStringLiteral("TicksRight"), FTicksRight);
    ini.writeString(s, QStringLiteral("LabelX"), FLabelX);
    ini.writeString(s, QStringLiteral("LabelY"), FLabelY);
    ini.writeString(s, QStringLiteral("LabelUnitX"), FLabelUnitX);
    ini.writeString(s, QStringLiteral("LabelUnitY"), FLabelUnitY);
    ini.writeFloat(s, QStringLiteral("LabelSize"), FLabelSize);
    ini.writeFloat(s, QStringLiteral("LabelUnitSize"), FLabelUnitSize);
    ini.writeFloat(s, QStringLiteral("LabelDistance"), FLabelDistance);
    ini.writeFloat(s, QStringLiteral("LabelDistanceX"), FLabelDistanceX);
    ini.writeFloat(s, QStringLiteral("LabelDistanceY"), FLabelDistanceY);
    ini.writeFloat(s, QStringLiteral("LabelUnitSpacing"), FLabelUnitSpacing);
    ini.writeBool(s, QStringLiteral("LabelXVisible"), FLabelXVisible);
    ini.writeBool(s, QStringLiteral("LabelYVisible"), FLabelYVisible);
    writeJustify(ini, s, "LabelXJustify", FLabelXJustify);
    writeJustify(ini, s, "LabelYJustify", FLabelYJustify);
    ini.writeInteger(s, QStringLiteral("LabelXPosition"), FLabelXPosition);
    ini.writeInteger(s, QStringLiteral("LabelYPosition"), FLabelYPosition);
    ini.writeBool(s, QStringLiteral("LabelUnitXVisible"), FLabelUnitXVisible);
    ini.writeBool(s, QStringLiteral("LabelUnitYVisible"), FLabelUnitYVisible);
}

void TCadAxesRecord::ReadFromIni(const IniFile& ini)
{
    const QString s = QStringLiteral("Axes");
    readBool(ini, s, "AutoX", FAutoX);
    readBool(ini, s, "AutoY", FAutoY);
    readDouble(ini, s, "MinX", FMinX);
    readDouble(ini, s, "MaxX", FMaxX);
    readDouble(ini, s, "MinY", FMinY);
    readDouble(ini, s, "MaxY", FMaxY);
    readDouble(ini, s, "TickDistanceX", FTickDistanceX);
    readDouble(ini, s, "TickDistanceY", FTickDistanceY);
    readDouble(ini, s, "TickSize", FTickSize);
    readDouble(ini, s, "TickLabelDistance", FTickLabelDistance);
    readDouble(ini, s, "TickLabelSize", FTickLabelSize);
    readFormat(ini, s, "TickLabelFormat", FTickLabelFormat);
    readBool(ini, s, "TicksTop", FTicksTop);
    readBool(ini, s, "TicksBottom", FTicksBottom);
    readBool(ini, s, "TicksLeft", FTicksLeft);
    readBool(ini, s, "TicksRight", FTicksRight);
    readText(ini, s, "LabelX", FLabelX);
    readText(ini, s, "LabelY", FLabelY);
    readText(ini, s, "LabelUnitX", FLabelUnitX);
    readText(ini, s, "LabelUnitY", FLabelUnitY);
    readDouble(ini, s, "LabelSize", FLabelSize);
    readDouble(ini, s, "LabelUnitSize", FLabelUnitSize);
    readDouble(ini, s, "LabelDistance", FLabelDistance);
    readDouble(ini, s, "LabelDistanceX", FLabelDistanceX);
    readDouble(ini, s, "LabelDistanceY", FLabelDistanceY);
    readDouble(ini, s, "LabelUnitSpacing", FLabelUnitSpacing);
    readBool(ini, s, "LabelXVisible", FLabelXVisible);
    readBool(ini, s, "LabelYVisible", FLabelYVisible);
    readJustify(ini, s, "LabelXJustify", FLabelXJustify);
    readJustify(ini, s, "LabelYJustify", FLabelYJustify);
    readInt(ini, s, "LabelXPosition", FLabelXPosition);
    readInt(ini, s, "LabelYPosition", FLabelYPosition);
    readBool(ini, s, "LabelUnitXVisible", FLabelUnitXVisible);
    readBool(ini, s, "LabelUnitYVisible", FLabelUnitYVisible);
}

void TCadMeshRecord::Assign(const TCadMeshRecord& s)
{
    FAutoLimits = s.FAutoLimits;
    FMaxValue = s.FMaxValue;
    FMinValue = s.FMinValue;
    FMeshType = s.FMeshType;
    FClipSurface = s.FClipSurface;
    FTriangleExecutable = s.FTriangleExecutable;
    FTriangleImplementation = s.FTriangleImplementation;
    FDuplicateProcessing = s.FDuplicateProcessing;
}

void TCadMeshRecord::SaveToIni(IniFile& ini) const
{
    const QString s = QStringLiteral("Mesh");
    ini.writeBool(s, QStringLiteral("AutoLimits"), FAutoLimits);
    ini.writeFloat(s, QStringLiteral("MaxValue"), FMaxValue);
    ini.writeFloat(s, QStringLiteral("MinValue"), FMinValue);
}

void TCadMeshRecord::ReadFromIni(const IniFile& ini)
{
    const QString s = QStringLiteral("Mesh");
    readBool(ini, s, "AutoLimits", FAutoLimits);
    readDouble(ini, s, "MaxValue", FMaxValue);
    readDouble(ini, s, "MinValue", FMinValue);
}
