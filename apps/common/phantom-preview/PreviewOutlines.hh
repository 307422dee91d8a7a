// RT structures over a preview: each structure's outline drawn in its
// colour over the material and the density map of every plane the preview
// shows (a map pixel is on the outline when it shows a voxel of the
// structure and a pixel beside it, or the map's edge, does not), and a
// legend under the image naming each structure beside a swatch of its
// colour.
#ifndef PREVIEWOUTLINES_HH
#define PREVIEWOUTLINES_HH

#include <optional>
#include <string>
#include <vector>

#include "DicomVoxelPhantom.hh"
#include "PhantomPreview.hh"

// Every ROI of the RT Structure Set at `structuresPath` on the grid of the
// phantom file at `phantomPath`, placed by its sidecar, in the ROI's display
// colour (a fixed one without). Empty, with `problem` saying why, when the
// set can't be read, the phantom has no patient frame or the set is drawn
// in another frame of reference.
std::optional<std::vector<PreviewStructure>> PreviewStructuresOf(const std::string& phantomPath,
                                                                 const std::string& structuresPath,
                                                                 std::string& problem);

// Nothing without options.structures.
void DrawStructureOutlines(Preview& preview, const DicomVoxelPhantom& phantom,
                           const PreviewOptions& options);

#endif
