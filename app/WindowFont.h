#pragma once

#include <QFont>
#include <QStringList>

// The families of the window's font, in the order tried (per OS): the twips
// layout is drawn for an eight-point sans serif, and the window takes the
// first of these the system has as an outline font at which every caption
// fits, at eight points if one does.
QStringList layoutFamilies();

// The window's font in `family` at `size` points, hinted vertically only:
// on Windows drawn through DirectWrite, antialiased. Through GDI Wine draws
// small outline sizes unsmoothed and leaves out their one-pixel strokes
// ("Jse ID" for "User ID").
QFont windowFont(const QString& family, qreal size);

// Whether the system draws `font` from outlines: the family asked for and
// the one the font database gives for it both scale smoothly. A bitmap face
// keeps its own sizes whatever the layout asks.
bool isOutlineFont(const QFont& font);

// The first outline family the system has for Latin text, for a system
// that has none of the layout's families; empty when it has none.
QString anyOutlineFamily();
