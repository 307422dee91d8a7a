#include "G4PVReplica.hh"

#include "G4LogicalVolume.hh"
#include "G4MotherLogical.hh"

#include <string>

namespace
{
const char* const replicaOrigin = "G4PVReplica::G4PVReplica()";

void ReportBadReplica(const G4String& name, const std::string& problem)
{
  G4ExceptionDescription message;
  message << "Replicated volume \"" << name << "\": " << problem;
  G4Exception(replicaOrigin, "GeomVol0002", FatalException, message);
}
}  // namespace

G4PVReplica::G4PVReplica(const G4String& pName, G4LogicalVolume* pLogical, G4LogicalVolume* pMother,
                         const EAxis pAxis, const G4int nReplicas, const G4double width,
                         const G4double offset)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr),
      fAxis(pAxis),
      fNReplicas(nReplicas),
      fWidth(width),
      fOffset(offset)
{
  CheckReplicationParameters();
  CheckAndLinkIntoMother(pLogical, pMother);
}

G4PVReplica::G4PVReplica(const G4String& pName, G4LogicalVolume* pLogical,
                         G4VPhysicalVolume* pMother, const EAxis pAxis, const G4int nReplicas,
                         const G4double width, const G4double offset)
    : G4PVReplica(pName, pLogical, G4MotherLogicalOf(pMother), pAxis, nReplicas, width, offset)
{
}

G4PVReplica::G4PVReplica(const G4String& pName, G4int nReplicas, EAxis pAxis,
                         G4LogicalVolume* pLogical, G4LogicalVolume* pMotherLogical)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr),
      fAxis(pAxis),
      fNReplicas(nReplicas)
{
  // A parameterised volume may have no copies at all (an empty phantom).
  if (nReplicas < 0) {
    ReportBadReplica(pName, "illegal number of copies " + std::to_string(nReplicas));
  }
  CheckAndLinkIntoMother(pLogical, pMotherLogical);
}

void G4PVReplica::GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width,
                                     G4double& offset, G4bool& consuming) const
{
  axis = fAxis;
  nReplicas = fNReplicas;
  width = fWidth;
  offset = fOffset;
  consuming = true;
}

void G4PVReplica::CheckReplicationParameters() const
{
  if (fNReplicas < 1) {
    ReportBadReplica(GetName(), "illegal number of replicas " + std::to_string(fNReplicas));
  }
  if (fWidth < 0.) {
    G4ExceptionDescription problem;
    problem << "the width must not be negative, got " << fWidth;
    ReportBadReplica(GetName(), problem.str());
  }
  switch (fAxis) {
    case kXAxis:
    case kYAxis:
    case kZAxis:
    case kRho:
    case kPhi:
      break;
    default:
      ReportBadReplica(GetName(), "unknown axis of replication " + std::to_string(fAxis));
  }
}

// A replicated volume fills its mother, so it must be its only daughter. On
// a reported failure the volume is left unlinked.
void G4PVReplica::CheckAndLinkIntoMother(G4LogicalVolume* pLogical, G4LogicalVolume* pMotherLogical)
{
  if (pMotherLogical == nullptr) {
    ReportBadReplica(GetName(), "no mother volume given; a replica must be placed in one.");
    return;
  }
  if (pLogical == pMotherLogical) {
    ReportBadReplica(GetName(), "cannot place a volume inside itself.");
    return;
  }
  if (pMotherLogical->GetNoDaughters() != 0) {
    G4ExceptionDescription problem;
    problem << "it must be the only daughter of its mother \"" << pMotherLogical->GetName()
            << "\", which already holds " << pMotherLogical->GetNoDaughters() << " volume(s).";
    ReportBadReplica(GetName(), problem.str());
    return;
  }
  SetMotherLogical(pMotherLogical);
  pMotherLogical->AddDaughter(this);
}
