#include "common/UtilitySoftwareConstants.h"

const char* ProgramVersion()
{
    return KX_PROGRAM_VERSION;
}

const QStringList& DataFileExtensions()
{
    static const QStringList table{".db", ".QEVA", ".brontavane", ".txt"};
    return table;
}

const QStringList& ElectrodeArrayNames()
{
    static const QStringList table{"Wenner",
                                   "Pole-pole",
                                   "Dipole-dipole",
                                   "4",
                                   "5",
                                   "Pole-dipole",
                                   "Schlumberger",
                                   "8",
                                   "9",
                                   "10",
                                   "General electrode array",
                                   "Borehole tomography",
                                   "13",
                                   "14",
                                   "Gradient array",
                                   "Nested array",
                                   "Reciprocal nested array",
                                   "Gamma"};
    return table;
}
