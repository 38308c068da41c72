#pragma once
// Rescaling forms designed at one screen resolution for another: the
// classic framework's integer rule (multiply, then divide, rounded to the
// nearest whole pixel) for positions, sizes and font heights, and pictures
// enlarged by the same ratio.

#include "forms/Graphics.h"

// number * numerator / denominator, rounded to the nearest integer, halves
// away from zero; 0 for a zero denominator.
int MulDiv(int number, int numerator, int denominator);

// The bitmap at MulDiv of its size. Whole ratios repeat each pixel, so the
// picture keeps its hard edges; other ratios are resampled smoothly
// (bilinear over premultiplied alpha, so transparent pixels do not bleed
// their colour into the picture).
TBitmap ScaleBitmap(const TBitmap& bitmap, int numerator, int denominator);

// The font's height, and the resolution it is meant for, times the ratio.
void ScaleFont(TFont& font, int numerator, int denominator);
