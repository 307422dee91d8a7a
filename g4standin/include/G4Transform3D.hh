// Geant4's names for CLHEP's 3D transformations.
#ifndef G4TRANSFORM3D_HH
#define G4TRANSFORM3D_HH

#include <CLHEP/Geometry/Transform3D.h>

using G4Transform3D = HepGeom::Transform3D;

using G4Rotate3D = HepGeom::Rotate3D;
using G4RotateX3D = HepGeom::RotateX3D;
using G4RotateY3D = HepGeom::RotateY3D;
using G4RotateZ3D = HepGeom::RotateZ3D;

using G4Translate3D = HepGeom::Translate3D;
using G4TranslateX3D = HepGeom::TranslateX3D;
using G4TranslateY3D = HepGeom::TranslateY3D;
using G4TranslateZ3D = HepGeom::TranslateZ3D;

using G4Reflect3D = HepGeom::Reflect3D;
using G4ReflectX3D = HepGeom::ReflectX3D;
using G4ReflectY3D = HepGeom::ReflectY3D;
using G4ReflectZ3D = HepGeom::ReflectZ3D;

using G4Scale3D = HepGeom::Scale3D;
using G4ScaleX3D = HepGeom::ScaleX3D;
using G4ScaleY3D = HepGeom::ScaleY3D;
using G4ScaleZ3D = HepGeom::ScaleZ3D;

#endif
