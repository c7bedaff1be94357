// The two constant tables: accepted data-file extensions and the electrode-array names by code.
#pragma once

#include <QString>
#include <QStringList>

// The program's version ("1.0.1"): the about box and the exported files name the same one.
const char* ProgramVersion();
// ".db", ".QEVA", ".brontavane", ".txt": compared case-sensitively.
const QStringList& DataFileExtensions();
// 18 names; the name of array code c (1..18) is entry c-1. Callers check the range.
const QStringList& ElectrodeArrayNames();
