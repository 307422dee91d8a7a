// An exception handler for a scope: made, it is the installed handler
// (G4VExceptionHandler's constructor installs it); destroyed, it puts back
// the handler installed before it, unless another has replaced it since, so
// that no dangling handler is left (Geant4 uninstalls none that goes away).
// The library's report collectors, the tools' handler, the tests' recorder
// and the benchmarks' setup handler derive from it and say only what a
// report does (Notify).
#ifndef DicomScopedExceptionHandler_h
#define DicomScopedExceptionHandler_h 1

#include "G4StateManager.hh"
#include "G4VExceptionHandler.hh"

// The handler installed before: a base listed before G4VExceptionHandler, so
// that it is read before that constructor installs the new one.
struct DicomEarlierExceptionHandler
{
  G4VExceptionHandler* earlier = G4StateManager::GetStateManager()->GetExceptionHandler();
};

class DicomScopedExceptionHandler : private DicomEarlierExceptionHandler, public G4VExceptionHandler
{
 public:
  DicomScopedExceptionHandler() = default;
  ~DicomScopedExceptionHandler() override
  {
    G4StateManager* manager = G4StateManager::GetStateManager();
    if (manager->GetExceptionHandler() == this) {
      manager->SetExceptionHandler(earlier);
    }
  }
  DicomScopedExceptionHandler(const DicomScopedExceptionHandler&) = delete;
  DicomScopedExceptionHandler& operator=(const DicomScopedExceptionHandler&) = delete;
};

#endif
