// The map views' real browser, made by a library loaded at the first map view, so that the program
// starts without the web engine.
#pragma once

#include "app/map/MapBrowser.h"

// Why the web engine cannot run in this process; empty when it can. Its sandbox refuses to run for
// the root user and would end the whole program; the program never turns the sandbox off itself,
// so as root only an environment that did so explicitly (the tests) gets a map.
QString mapWebEngineProblem();

// The browser library's file: beside the executable when it is there, else where the build put it.
QString mapBrowserLibraryPath();

// The factory of the program's map views: checks mapWebEngineProblem(), loads the browser library
// once and makes a browser with it. Raises KXException saying why when it cannot.
TMapBrowserFactory webMapBrowserFactory();
