// The library's bitmaps and icons to and from QImage (pxshell, on Qt): bitmaps of pasted or dropped
// pictures, icons of images and images of icons for painting.  Main thread only.
#pragma once

#include <memory>

class QImage;
class TzorvBitmap;
struct TzorvIcon;

// A bitmap holding an image: an indexed 8-bit image keeps its depth and table, a one-bit image becomes 1
// bit, an image with an alpha channel 32 bits with its alpha, any other 24 bits.  A null image raises
// EOutOfResources (the parameter is incorrect).
std::unique_ptr<TzorvBitmap> BitmapFromImage(const QImage &image);

// A 32-bit icon of an image (mask bit 1 where alpha < 128); a null image gives null.
std::unique_ptr<TzorvIcon> IconFromImage(const QImage &image);
// The icon as a straight-alpha ARGB32 image for painting: masked pixels transparent, a 32-bit colour image
// with alpha taken as it is.
QImage IconToImage(const TzorvIcon &icon);
