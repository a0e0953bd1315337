#pragma once

#include <QRect>

// Layout units of the window: 15 twips are one pixel at 96 dots per inch;
// Qt scales pixels for screens of other densities.
constexpr int twipsToPixels(int twips)
{
    return (twips + 7) / 15; // rounded to the nearest pixel
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}
