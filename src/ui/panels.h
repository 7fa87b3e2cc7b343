#pragma once
// The race display panels: fixed pictures of block characters for the heat screen
// and the announcements around a race.
#include <string>

#include "ui/kit.h"

namespace slop {

void BlueLabel(Kit& k, int attr);
void GoldLabel(Kit& k, int attr);
void CheckeredFlag(Kit& k, int col);
void MphLabel(Kit& k, int row, int col, int attr);
void TieBanner(Kit& k);
void GoSign(Kit& k);
void WaitSign(Kit& k);
void BlueWinsBanner(Kit& k);
void GoldWinsBanner(Kit& k);
// Full-screen announcement page; waits for a fresh key and leaves the page shown.
void PlacePage(Kit& k, const std::string& line1, const std::string& line2, const std::string& line3,
               const std::string& line4, const std::string& line5, int attr);

}  // namespace slop
