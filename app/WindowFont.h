#pragma once

#include <QStringList>

// The families of the window's font, in the order tried (per OS): the twips
// layout is drawn for an eight-point sans serif, and the window takes the
// first of these the system has at which every caption fits, at eight points
// if one does.
QStringList layoutFamilies();
