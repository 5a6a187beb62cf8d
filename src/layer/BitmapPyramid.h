#pragma once

#include "platform/Bitmap.h"

// Halved copies of a 32-bit bitmap, from which a large image is shrunk without aliasing. Most draws shrink nothing, so
// a level is made when it is first needed.
class BitmapPyramid
{
public:
    struct Level
    {
        HBITMAP bitmap;
        // Of its size to the base's.
        double ratio;
    };

    // The base stays its owner's.
    void Reset(HBITMAP base) noexcept;
    // The level nearest to the factor by which the base is to shrink, as far as there is one.
    Level LevelFor(double shrink);

private:
    HBITMAP Top() const noexcept { return levels_.empty() ? base_ : levels_.back().get(); }
    bool AddLevel();

    HBITMAP base_ = nullptr;
    std::vector<UniqueBitmap> levels_;
};
