// Lets every OpenGL view of the program (3-D towers, web map) share a window in any order.
#pragma once

class QWidget;

// Makes the program-wide OpenGL context that every context shares its resources with (the web
// engine needs it before its first page), once. False when the display gives no OpenGL context.
bool ensureSharedOpenGLContext();

// Readies a top-level window for OpenGL views before the first of them arrives: the shared
// context, and the window switched to OpenGL composition once, for the rest of its life.
// Qt switches a window the first time a texture-drawn child (the web map) joins it by destroying
// and re-creating its native window, and a native OpenGL child already in it (the towers' window
// container) goes with the old one: a crash, or a window that stays black. Switched while it holds
// no OpenGL view, nothing is lost, and later views never switch it again. False when the display
// gives no OpenGL context (the view itself then says what it cannot show).
bool prepareOpenGLComposition(QWidget* window);
