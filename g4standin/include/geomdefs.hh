// Global constants and enumerations of the geometry modules.
#ifndef GEOMDEFS_HH
#define GEOMDEFS_HH

#include "globals.hh"

// A distance larger than any geometry: "no intersection" / "no limit".
static const G4double kInfinity = 9.0E99;

// Smallest cosine between exiting direction and normal treated as exiting.
static const G4double kMinExitingNormalCosine = 1E-3;

// Navigation history depth limits.
static const G4int kHistoryMax = 15;
static const G4int kHistoryStride = 16;
static const G4int kNavigatorVoxelStackMax = 3;

// Axes and coordinate directions of replication and extent computation.
enum EAxis
{
  kXAxis,
  kYAxis,
  kZAxis,
  kRho,
  kRadial3D,
  kPhi,
  kUndefined
};

// Where a point lies with respect to a solid.
enum EInside
{
  kOutside,
  kSurface,
  kInside
};

// The kinds of physical volume the navigation distinguishes.
enum EVolume
{
  kNormal,
  kReplica,
  kParameterised,
  kExternal
};

#endif
