#include "G4PVReplica.hh"

#include "G4LogicalVolume.hh"
#include "G4MotherLogical.hh"

namespace
{
const char* const kReplicaOrigin = "G4PVReplica::G4PVReplica()";
const char* const kParametersOrigin = "G4PVReplica::CheckAndSetParameters()";

void ReportMisuse(const char* origin, const G4String& text)
{
  G4Exception(origin, "GeomVol0002", FatalException, text);
}
}  // namespace

G4PVReplica::G4PVReplica(const G4String& pName, G4LogicalVolume* pLogical, G4LogicalVolume* pMother,
                         const EAxis pAxis, const G4int nReplicas, const G4double width,
                         const G4double offset)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr)
{
  LinkAsReplica(pLogical, pMother, "NULL pointer specified as mother volume for " + pName + ".",
                pAxis, nReplicas, width, offset);
}

G4PVReplica::G4PVReplica(const G4String& pName, G4LogicalVolume* pLogical,
                         G4VPhysicalVolume* pMother, const EAxis pAxis, const G4int nReplicas,
                         const G4double width, const G4double offset)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr)
{
  LinkAsReplica(pLogical, G4MotherLogicalOf(pMother),
                "NULL pointer specified as mother volume.\n"
                "The world volume cannot be sliced or parameterised !",
                pAxis, nReplicas, width, offset);
}

// Unlike the public constructors, this one checks for a sister before
// linking, and links a volume placed in itself.
G4PVReplica::G4PVReplica(const G4String& pName, G4int nReplicas, EAxis pAxis,
                         G4LogicalVolume* pLogical, G4LogicalVolume* pMotherLogical)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr)
{
  if (pMotherLogical == nullptr) {
    ReportMisuse(kReplicaOrigin, "NULL pointer specified as mother volume for " + pName + ".");
    return;
  }
  CheckOnlyDaughter(pMotherLogical);
  SetMotherLogical(pMotherLogical);
  pMotherLogical->AddDaughter(this);
  if (pLogical == pMotherLogical) {
    ReportMisuse(kReplicaOrigin, "Cannot place a volume inside itself!");
    return;
  }
  CheckAndSetParameters(pAxis, nReplicas, 0., 0.);
}

void G4PVReplica::LinkAsReplica(G4LogicalVolume* pLogical, G4LogicalVolume* pMother,
                                const G4String& nullMotherText, EAxis pAxis, G4int nReplicas,
                                G4double width, G4double offset)
{
  if (pMother == nullptr) {
    ReportMisuse(kReplicaOrigin, nullMotherText);
    return;
  }
  if (pLogical == pMother) {
    ReportMisuse(kReplicaOrigin, "Cannot place a volume inside itself!");
    return;
  }
  SetMotherLogical(pMother);
  pMother->AddDaughter(this);
  if (pMother->GetNoDaughters() != 1) {
    G4ExceptionDescription message;
    message << "Replica or parameterised volume must be the only daughter !" << G4endl
            << "     Mother logical volume: " << pMother->GetName() << G4endl
            << "     Replicated volume: " << GetName();
    ReportMisuse(kReplicaOrigin, message.str());
  }
  CheckAndSetParameters(pAxis, nReplicas, width, offset);
}

void G4PVReplica::CheckOnlyDaughter(G4LogicalVolume* pMotherLogical)
{
  if (pMotherLogical->GetNoDaughters() != 0) {
    G4ExceptionDescription message;
    message << "Replica or parameterised volume must be the only daughter !" << G4endl
            << "     Mother logical volume: " << pMotherLogical->GetName() << G4endl
            << "     Replicated volume: " << GetName() << G4endl
            << "     Existing 'sister': " << pMotherLogical->GetDaughter(0)->GetName();
    ReportMisuse(kReplicaOrigin, message.str());
  }
}

void G4PVReplica::CheckAndSetParameters(const EAxis pAxis, const G4int nReplicas,
                                        const G4double width, const G4double offset)
{
  if (nReplicas < 1) {
    ReportMisuse(kParametersOrigin, "Illegal number of replicas.");
  }
  fnReplicas = nReplicas;
  if (width < 0) {
    ReportMisuse(kParametersOrigin, "Width must be positive.");
  }
  fwidth = width;
  foffset = offset;
  faxis = pAxis;
  switch (faxis) {
    case kPhi:
      // Navigation rotates each phi slice into place.
      fPhiRotation = std::make_unique<G4RotationMatrix>();
      SetRotation(fPhiRotation.get());
      break;
    case kRho:
    case kXAxis:
    case kYAxis:
    case kZAxis:
    case kUndefined:
      break;
    default:
      ReportMisuse(kParametersOrigin, "Unknown axis of replication.");
      break;
  }
}

void G4PVReplica::GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width,
                                     G4double& offset, G4bool& consuming) const
{
  axis = faxis;
  nReplicas = fnReplicas;
  width = fwidth;
  offset = foffset;
  consuming = true;
}
