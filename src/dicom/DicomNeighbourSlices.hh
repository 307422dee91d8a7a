// The neighbours of a slice in its listing, for a slice file without Slice
// Thickness converted on its own: its phantom takes the distance to them.
// A neighbour's file is read up to its Pixel Data and placed as a
// conversion places it (Image Position along the normal, or Slice
// Location), and nothing is reported about it: it is judged when the run
// reaches it.
#ifndef DicomNeighbourSlices_h
#define DicomNeighbourSlices_h 1

#include <optional>
#include <string>
#include <vector>

#include "globals.hh"

struct DicomNeighbourSlices
{
  // A neighbour: its file name for the reports and its path.
  struct File
  {
    G4String name;
    std::string path;
  };
  // The slices listed before and after, where there are such.
  std::optional<File> before;
  std::optional<File> after;
};

// The thickness a slice at `z` takes from its neighbours: the mean of its
// distances to those that can be placed, and the text that says so (from
// "its phantom is ..."); unset when neither can be placed apart from it.
struct DicomNeighbourThickness
{
  G4double thickness;
  G4String said;
};
std::optional<DicomNeighbourThickness> ThicknessFromNeighbours(
    G4double z, const DicomNeighbourSlices& neighbours);

#endif
