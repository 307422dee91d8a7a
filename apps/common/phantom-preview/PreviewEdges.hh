// The patient directions at the edges of a plane's maps: a letter ("R", "L",
// "A", "P", "H", "F") centred on each edge of the material and the density
// map, just outside its frame, and the room the layouts leave for them.
#ifndef PREVIEWEDGES_HH
#define PREVIEWEDGES_HH

#include <vector>

#include "PhantomPreview.hh"
#include "PreviewPlane.hh"
#include "RgbImage.hh"

namespace preview
{
// The room that edge letters of the font's scale take above or below a map
// and beside it, from the map's edge to the far side of the letter.
int EdgeRoomAboveOrBelow(int scale);
int EdgeRoomBeside(int scale);

// The eight letters of the panels' two maps, of the view as `axes` lays it out.
std::vector<DrawnText> EdgeLabelsOf(const SlicePanels& panels, const ViewAxes& axes, int scale);

void DrawEdgeLabels(RgbImage& image, const std::vector<DrawnText>& labels);
}  // namespace preview

#endif
