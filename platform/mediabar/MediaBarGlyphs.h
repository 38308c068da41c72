#pragma once
// How one button of the media bar looks: a raised push button with its
// symbol in colour when lit, in grey (with a white relief) when not. The
// symbol is drawn at numerator / denominator of its designed size.

#include "forms/Graphics.h"
#include "mediabar/MPlayer.h"

void PaintMediaButton(TCanvas& canvas, const TRect& box, TMPBtnType button, bool lit,
                      bool colored, bool pressed, int numerator = 1, int denominator = 1);
