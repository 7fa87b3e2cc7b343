#pragma once
// Direct writes into the kit's cell model: text, attributes, saved rectangles, boxes
// and frames.
#include <string>
#include <vector>

#include "platform/terminal/screenmodel.h"

namespace slop {

struct Kit;

// --- screen cells ---
void FastPrint(Kit& k, const std::string& text, int row, int col, int attr);
void PaintBox(Kit& k, int top, int left, int bottom, int right, int attr, int page = -1);
int RegionSize(int top, int left, int bottom, int right);
void SaveRegion(Kit& k, int top, int left, int bottom, int right, std::vector<ScreenCell>& buffer, int page = -1);
void RestoreRegion(Kit& k, int top, int left, int bottom, int right, const std::vector<ScreenCell>& buffer,
                   int page = -1);
void ScreenInfo(Kit& k, int& mode, int& page, int& pageBytes, int& rows, int& cols);

// --- boxes and frames ---
void FillBox(Kit& k, int top, int left, int bottom, int right, int attr);
void SingleFrame(Kit& k, int top, int left, int bottom, int right, int attrA, int attrB);
void DoubleFrame(Kit& k, int top, int left, int bottom, int right, int attrA, int attrB);

}  // namespace slop
