// Geometry for the intersection tests: a world, placements, replicas and
// voxel phantoms built in Geant4's stores, all deleted again (newest first)
// when the owning TestGeometry goes away, so that every test starts from
// empty stores; and materials, which stay for the process.
// Also a solid whose Inside answers are scripted and whose queries are recorded.
#ifndef INTERSECTTESTGEOMETRY_HH
#define INTERSECTTESTGEOMETRY_HH

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4PVParameterised.hh"
#include "G4PVPlacement.hh"
#include "G4PVReplica.hh"
#include "G4PhantomParameterisation.hh"
#include "G4RotationMatrix.hh"
#include "G4SystemOfUnits.hh"
#include "G4ThreeVector.hh"
#include "G4VSolid.hh"
#include "MaterialLookup.hh"

// Answers Inside from a script and records every point it is asked about.
class ScriptedSolid : public G4VSolid
{
 public:
  using Script = std::function<EInside(const G4ThreeVector&, std::size_t callIndex)>;

  ScriptedSolid(const G4String& name, Script script) : G4VSolid(name), script_(std::move(script)) {}

  EInside Inside(const G4ThreeVector& p) const override
  {
    queries_.push_back(p);
    return script_(p, queries_.size() - 1);
  }
  const std::vector<G4ThreeVector>& Queries() const { return queries_; }

  G4bool CalculateExtent(const EAxis, const G4VoxelLimits&, const G4AffineTransform&,
                         G4double& pMin, G4double& pMax) const override
  {
    pMin = pMax = 0.;
    return false;
  }
  G4ThreeVector SurfaceNormal(const G4ThreeVector&) const override { return {0., 0., 1.}; }
  G4double DistanceToIn(const G4ThreeVector&, const G4ThreeVector&) const override { return 0.; }
  G4double DistanceToIn(const G4ThreeVector&) const override { return 0.; }
  G4double DistanceToOut(const G4ThreeVector&, const G4ThreeVector&, const G4bool, G4bool*,
                         G4ThreeVector*) const override
  {
    return 0.;
  }
  G4double DistanceToOut(const G4ThreeVector&) const override { return 0.; }
  G4GeometryType GetEntityType() const override { return "ScriptedSolid"; }
  std::ostream& StreamInfo(std::ostream& os) const override { return os << "ScriptedSolid"; }
  void DescribeYourselfTo(G4VGraphicsScene&) const override {}

 private:
  Script script_;
  mutable std::vector<G4ThreeVector> queries_;
};

struct PhantomSpec
{
  std::size_t nx = 1, ny = 1, nz = 1;
  G4double hx = 0.5, hy = 0.5, hz = 0.5;
  std::vector<G4Material*> materials;
  std::vector<std::size_t> indices;  // one per voxel by copy number; empty: all 0
  G4ThreeVector position;            // of the container in the world
};

class TestGeometry
{
 public:
  TestGeometry() = default;
  TestGeometry(const TestGeometry&) = delete;
  TestGeometry& operator=(const TestGeometry&) = delete;
  ~TestGeometry()
  {
    DeleteNewestFirst(physicals_);
    DeleteNewestFirst(params_);
    DeleteNewestFirst(logicals_);
    DeleteNewestFirst(solids_);
  }

  // The material of that name, made with the given density in g/cm3 unless
  // it exists already. Materials live for the whole process, as Geant4's
  // table expects: after a deletion the toolkit can make no new material (its
  // constructor reads every slot of the table, and a deleted one is null).
  static G4Material* Material(const G4String& name, G4double densityInGramPerCm3)
  {
    if (G4Material* existing = FindLiveMaterial(name))
      return existing;
    return new G4Material(name, 1., 1.008 * g / mole, densityInGramPerCm3 * g / cm3);
  }

  G4LogicalVolume* World()
  {
    if (world_ == nullptr) {
      world_ = Logical(Solid<G4Box>("World", 10. * m, 10. * m, 10. * m), "World");
      Keep(new G4PVPlacement(nullptr, G4ThreeVector(), world_, "World", nullptr, false, 0));
    }
    return world_;
  }

  template <typename S, typename... Args>
  S* Solid(Args&&... args)
  {
    auto solid = std::make_unique<S>(std::forward<Args>(args)...);
    S* raw = solid.get();
    solids_.push_back(std::move(solid));
    return raw;
  }

  G4LogicalVolume* Logical(G4VSolid* solid, const G4String& name)
  {
    logicals_.push_back(
        std::make_unique<G4LogicalVolume>(solid, Material("TestAir", 0.0012), name));
    return logicals_.back().get();
  }

  // A placement in the world; `frameRotation` must outlive the geometry.
  G4VPhysicalVolume* Place(G4LogicalVolume* lv, const G4String& name, G4int copyNo = 0,
                           const G4ThreeVector& position = G4ThreeVector(),
                           G4RotationMatrix* frameRotation = nullptr)
  {
    return Keep(new G4PVPlacement(frameRotation, position, lv, name, World(), false, copyNo));
  }

  // A box of the given half-widths placed in the world under one name.
  G4VPhysicalVolume* PlaceBox(const G4String& name, G4double hx, G4double hy, G4double hz,
                              G4int copyNo = 0, const G4ThreeVector& position = G4ThreeVector(),
                              G4RotationMatrix* frameRotation = nullptr)
  {
    return Place(Logical(Solid<G4Box>(name, hx, hy, hz), name), name, copyNo, position,
                 frameRotation);
  }

  // A replica that fills a box of its own in the world, marked with the
  // regular-structure id of a phantom.
  G4PVReplica* AddReplicaWithPhantomId(const G4String& name)
  {
    G4LogicalVolume* mother = Logical(Solid<G4Box>(name + "Mother", 2., 1., 1.), name + "Mother");
    Place(mother, name + "Mother");
    G4LogicalVolume* slab = Logical(Solid<G4Box>(name, 1., 1., 1.), name);
    auto* replica = new G4PVReplica(name, slab, mother, kXAxis, 2, 2.);
    replica->SetRegularStructureId(1);
    Keep(replica);
    return replica;
  }

  // A voxel phantom: a container box in the world holding a parameterised
  // volume with a G4PhantomParameterisation (regular-structure id 1).
  G4PhantomParameterisation* AddPhantom(const PhantomSpec& layout, const G4String& name = "Phantom",
                                        G4int structureId = 1)
  {
    const auto nx = static_cast<G4double>(layout.nx);
    const auto ny = static_cast<G4double>(layout.ny);
    const auto nz = static_cast<G4double>(layout.nz);
    // Boxes need a positive size even for an empty axis.
    auto half = [](G4double n, G4double h) { return n * h > 0. ? n * h : 1.; };
    G4LogicalVolume* container = Logical(Solid<G4Box>(name + "Container", half(nx, layout.hx),
                                                      half(ny, layout.hy), half(nz, layout.hz)),
                                         name + "Container");
    G4VPhysicalVolume* containerPV = Place(container, name + "Container", 0, layout.position);
    G4LogicalVolume* voxel =
        Logical(Solid<G4Box>(name + "Voxel", layout.hx > 0. ? layout.hx : 1.,
                             layout.hy > 0. ? layout.hy : 1., layout.hz > 0. ? layout.hz : 1.),
                name + "Voxel");

    indices_.push_back(layout.indices);
    indices_.back().resize(layout.nx * layout.ny * layout.nz, 0);
    std::vector<G4Material*> materials = layout.materials;

    auto param = std::make_unique<G4PhantomParameterisation>();
    param->SetVoxelDimensions(layout.hx, layout.hy, layout.hz);
    param->SetNoVoxels(layout.nx, layout.ny, layout.nz);
    param->SetMaterials(materials);
    param->SetMaterialIndices(indices_.back().data());
    param->BuildContainerSolid(containerPV);
    const auto nVoxels = static_cast<G4int>(layout.nx * layout.ny * layout.nz);
    auto* phantom = new G4PVParameterised(name, voxel, container, kUndefined, nVoxels, param.get());
    phantom->SetRegularStructureId(structureId);
    Keep(phantom);
    params_.push_back(std::move(param));
    return params_.back().get();
  }

 private:
  template <typename T>
  static void DeleteNewestFirst(std::vector<std::unique_ptr<T>>& objects)
  {
    while (!objects.empty())
      objects.pop_back();
  }

  template <typename PV>
  PV* Keep(PV* pv)
  {
    physicals_.emplace_back(pv);
    return pv;
  }

  G4LogicalVolume* world_ = nullptr;
  std::vector<std::unique_ptr<G4VSolid>> solids_;
  std::vector<std::unique_ptr<G4LogicalVolume>> logicals_;
  std::vector<std::unique_ptr<G4PhantomParameterisation>> params_;
  std::vector<std::vector<std::size_t>> indices_;
  std::vector<std::unique_ptr<G4VPhysicalVolume>> physicals_;
};

#endif
