#include "intersect/DicomVolumeLookup.hh"

#include <optional>

#include "intersect/DicomSolidWords.hh"

#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4PhantomParameterisation.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4UIcommand.hh"
#include "G4VPhysicalVolume.hh"
#include "geomdefs.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
G4String PhysicalVolumeCount(std::size_t found, G4int count)
{
  return "Number of physical volumes " + G4UIcommand::ConvertToString(static_cast<G4int>(found)) +
         ", requesting " + G4UIcommand::ConvertToString(count);
}

G4String LogicalVolumeCount(std::size_t found, G4int count)
{
  return "Number of logical volumes " + G4UIcommand::ConvertToString(static_cast<G4int>(found)) +
         ", requesting " + G4UIcommand::ConvertToString(count);
}
}  // namespace

std::vector<G4VPhysicalVolume*> DicomVolumeLookup::PhysicalVolumes(const G4String& name,
                                                                   G4bool exists, G4int count)
{
  G4String volumeName = name;
  G4int copyNo = -1;  // -1: any copy number
  const std::size_t colon = name.rfind(':');
  if (colon != G4String::npos) {
    const G4String beforeColon = name.substr(0, colon);
    if (beforeColon.find(':') != G4String::npos) {
      DicomReport::Issue(DicomOrigin::kGetPhysicalVolumes, DicomCode::kError, FatalException,
                         ("Name corresponds to a touchable " + name).c_str());
      volumeName = "";
      copyNo = 0;
    }
    else {
      volumeName = beforeColon;
      const std::optional<G4int> number = DicomSolidWords::ParseInteger(name.substr(colon + 1));
      if (!number) {
        DicomReport::Issue(
            DicomOrigin::kGetPhysicalVolumes, DicomCode::kError, FatalErrorInArgument,
            ("copy number is not an integer: \"" + name.substr(colon + 1) + "\" in name " + name)
                .c_str());
        return {};
      }
      copyNo = *number;
    }
  }

  std::vector<G4VPhysicalVolume*> volumes;
  for (G4VPhysicalVolume* pv : *G4PhysicalVolumeStore::GetInstance()) {
    if (pv->GetName() == volumeName && (copyNo == -1 || pv->GetCopyNo() == copyNo)) {
      volumes.push_back(pv);
    }
  }

  if (volumes.empty()) {
    if (exists) {
      DicomReport::Issue(DicomOrigin::kGetPhysicalVolumes, DicomCode::kError, FatalException,
                         ("no physical volume found with name " + name).c_str());
    }
    else {
      G4cerr << "!!WARNING: DicomIntersectVolume::GetPhysicalVolumes: no physical volume found "
                "with name "
             << name << G4endl;
    }
  }

  if (count != -1 && static_cast<std::size_t>(count) != volumes.size()) {
    DicomReport::Issue(DicomOrigin::kGetPhysicalVolumes,
                       DicomCode::kWrongNumberOfPhysicalVolumesFound, FatalErrorInArgument,
                       PhysicalVolumeCount(volumes.size(), count).c_str());
  }
  return volumes;
}

std::vector<G4LogicalVolume*> DicomVolumeLookup::LogicalVolumes(const G4String& name, G4bool exists,
                                                                G4int count)
{
  if (name.find(':') != G4String::npos) {
    DicomReport::Issue(DicomOrigin::kGetLogicalVolumes, DicomCode::kError, FatalErrorInArgument,
                       ("name corresponds to a touchable or physcal volume" + name).c_str());
  }

  std::vector<G4LogicalVolume*> volumes;
  for (G4LogicalVolume* lv : *G4LogicalVolumeStore::GetInstance()) {
    if (lv->GetName() == name)
      volumes.push_back(lv);
  }

  if (volumes.empty()) {
    if (exists) {
      DicomReport::Issue(DicomOrigin::kGetLogicalVolumesColon, DicomCode::kErrorInCapitals,
                         FatalErrorInArgument,
                         ("no logical volume found with name " + name).c_str());
    }
    else {
      DicomReport::Issue(DicomOrigin::kGetLogicalVolumesColon, DicomCode::kErrorInCapitals,
                         JustWarning, ("no  logical volume found with name " + name).c_str());
    }
  }

  if (count != -1 && static_cast<std::size_t>(count) != volumes.size()) {
    DicomReport::Issue(DicomOrigin::kGetLogicalVolumesColon,
                       DicomCode::kWrongNumberOfLogicalVolumesFound, FatalErrorInArgument,
                       LogicalVolumeCount(volumes.size(), count).c_str());
  }
  return volumes;
}

G4bool DicomVolumeLookup::IsPhantomVolume(G4VPhysicalVolume* pv)
{
  EAxis axis = kUndefined;
  G4int nReplicas = 0;
  G4double width = 0.;
  G4double offset = 0.;
  G4bool consuming = false;
  pv->GetReplicationData(axis, nReplicas, width, offset, consuming);
  if (consuming)
    return false;
  return pv->GetRegularStructureId() == 1;
}

G4PhantomParameterisation* DicomVolumeLookup::PhantomParameterisation(G4bool mustExist)
{
  G4PhantomParameterisation* param = nullptr;
  for (G4VPhysicalVolume* pv : *G4PhysicalVolumeStore::GetInstance()) {
    if (!IsPhantomVolume(pv))
      continue;
    // Regular-structure id 1 marks a phantom parameterisation; the checked
    // cast keeps a volume that claims the id wrongly from being misread.
    auto* phantomParam = dynamic_cast<G4PhantomParameterisation*>(pv->GetParameterisation());
    if (phantomParam != nullptr)
      param = phantomParam;
  }
  if (param == nullptr && mustExist) {
    DicomReport::Issue(DicomOrigin::kGetPhantomParam, DicomCode::kError, FatalException,
                       "No G4PhantomParameterisation found ");
  }
  return param;
}
