// Defining the materials of "DicomMaterials.txt" (which `dicom-index
// --tissue-materials` writes beside "Data.dat") as G4Materials.
//
// A host calls DefineDicomMaterials once, before it reads the heads of its
// phantom files, so that DicomPhantomZSliceHeader finds every material the
// phantom names and the simulation gets their compositions. Each material
// is built from the NIST elements of its symbols
// (G4NistManager::FindOrBuildElement) with its nominal density and its mass
// fractions normalised to sum to 1.
//
// The result holds one material per line of the file, in file order: for a
// file written with a phantom's material section that is material-index
// order, ready for G4PhantomParameterisation::SetMaterials.
//
// A material of the same name that exists already is reused when it has
// the same density and composition (within one part in a million), so that
// a second call defines nothing new; one that differs is reported
// (FatalErrorInArgument, code "Material defined differently") and, should
// the exception handler return, kept as it is. A missing, unreadable,
// empty or malformed file, one that holds no material, or a symbol of no
// element, is reported (origin "DefineDicomMaterials", FatalErrorInArgument,
// naming the file, the line and the value) before anything is defined; the
// result is then empty. A path that is no regular file (a folder, a device,
// a FIFO) and a file larger than 16 MiB are refused without being read.
#ifndef DicomMaterialFile_h
#define DicomMaterialFile_h 1

#include <vector>

#include "DicomPhantomExport.hh"
#include "globals.hh"

class G4Material;

DICOM_PHANTOM_API std::vector<G4Material*> DefineDicomMaterials(
    const G4String& fileName = "DicomMaterials.txt");

#endif
