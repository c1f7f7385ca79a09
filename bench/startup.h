#pragma once

namespace tavro::bench {

// The child's side: shows the main window against an in-process demo site ("main") or an
// empty window of the same size ("empty"), prints the monotonic clock at its first paint
// (and, for the main window, when the game list is filled), and ends.
int FirstPaint(const char* which, int argc, char** argv);

// The parent's side: starts `self` as that child several times for each window and prints
// the time from its start to the first paint, beside the empty window's.
void BenchStartup(const char* self);

}  // namespace tavro::bench
