#pragma once
// The colours of the status line, of the grey windows and dialogs and of the lanes,
// named by what they mean, so that every screen shows a prompt, an error, a frame or a
// lane the same way.
// PC text attributes: background x 16 + foreground, 128 and above blinking.
namespace slop::attr {

// The status line (row 25).
constexpr int Prompt = 112;   // black on light grey: prompts and instructions
constexpr int Good = 113;     // blue on light grey: ready, or a good outcome
constexpr int Working = 116;  // red on light grey: work in progress and neutral results
constexpr int Loading = 120;  // dark grey on light grey: while loading
constexpr int Error = 79;     // bright white on red: errors and warnings

// The grey windows and the menu dialog.
constexpr int Text = 112;          // black on light grey: the text of a window
constexpr int Heading = 113;       // blue on light grey: headings, the face of a dialog box
constexpr int Marked = 116;        // red on light grey: marked results, the big title letters
constexpr int Dim = 120;           // dark grey on light grey: secondary text
constexpr int GoldHeading = 118;   // brown on light grey: the Gold lane's heading
constexpr int Window = 127;        // bright white on light grey: a white window face
constexpr int FrameLit = 127;      // the light edge of a frame (raised: top and left)
constexpr int FrameShade = 112;    // the dark edge of a frame
constexpr int ButtonFrame = 120;   // the frame of a button not chosen
constexpr int ButtonLabel = 113;   // the label of a button
constexpr int ButtonChosen = 116;  // the double frame of the chosen button

// The two lanes on the race screens: each half of the heat screen in its lane's colour,
// and what is written on it.
constexpr int BlueLane = 16;          // blue: the Blue lane's half, and the band of a Blue win
constexpr int GoldLane = 96;          // brown: the Gold lane's half, and the band of a Gold win
constexpr int BlueLaneText = 31;      // bright white on blue: names, the lane's label, WINNER
constexpr int GoldLaneText = 111;     // bright white on brown
constexpr int BlueWinnerLabel = 159;  // blinking bright white on blue: BLUE over a Blue win
constexpr int GoldWinnerLabel = 239;  // blinking bright white on brown: GOLD over a Gold win
constexpr int BlueWinnerSpeed = 26;   // bright green on blue: the winner's speed and its unit
constexpr int GoldWinnerSpeed = 106;  // bright green on brown

}  // namespace slop::attr
