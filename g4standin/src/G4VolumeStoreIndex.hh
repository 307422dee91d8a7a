// The bookkeeping shared by the stores of volumes (and solids): the list of
// entries in registration order, and a name index that maps each name to its
// entries (also in registration order) so that a lookup by name needs no
// walk over the whole store. An entry type needs only GetName().
#ifndef G4VOLUMESTOREINDEX_HH
#define G4VOLUMESTOREINDEX_HH

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "G4Exception.hh"
#include "G4String.hh"
#include "G4VStoreNotifier.hh"

namespace G4VolumeStoreIndex
{
template <class Volume>
using NameMap = std::map<G4String, std::vector<Volume*>>;

template <class Volume>
void Add(NameMap<Volume>& index, Volume* volume)
{
  index[volume->GetName()].push_back(volume);
}

template <class Volume>
void Remove(NameMap<Volume>& index, const Volume* volume)
{
  auto bucket = index.find(volume->GetName());
  if (bucket == index.end()) {
    return;
  }
  auto& named = bucket->second;
  named.erase(std::remove(named.begin(), named.end(), volume), named.end());
  if (named.empty()) {
    index.erase(bucket);
  }
}

template <class Volume>
void Rebuild(NameMap<Volume>& index, const std::vector<Volume*>& volumes)
{
  index.clear();
  for (auto* volume : volumes) {
    Add(index, volume);
  }
}

// Removes one entry from a store's list, searching from the end: entries are
// most often deleted in reverse order of creation.
template <class Volume>
void Erase(std::vector<Volume*>& volumes, const Volume* volume)
{
  auto found = std::find(volumes.rbegin(), volumes.rend(), volume);
  if (found != volumes.rend()) {
    volumes.erase(std::next(found).base());
  }
}

// Registration: appends an entry; an up-to-date index is kept up to date.
template <class Volume>
void AddVolume(std::vector<Volume*>& volumes, NameMap<Volume>& index, bool indexValid,
               Volume* volume, G4VStoreNotifier* notifier)
{
  volumes.push_back(volume);
  if (indexValid) {
    Add(index, volume);
  }
  if (notifier != nullptr) {
    notifier->NotifyRegistration();
  }
}

// Deregistration: removes an entry from the list and the index.
template <class Volume>
void RemoveVolume(std::vector<Volume*>& volumes, NameMap<Volume>& index, bool indexValid,
                  const Volume* volume, G4VStoreNotifier* notifier)
{
  if (notifier != nullptr) {
    notifier->NotifyDeRegistration();
  }
  Erase(volumes, volume);
  if (indexValid) {
    Remove(index, volume);
  }
}

// Deletes every entry and empties the store. The caller makes sure that the
// entries do not deregister themselves meanwhile.
template <class Volume>
void DeleteVolumes(std::vector<Volume*>& volumes, NameMap<Volume>& index,
                   G4VStoreNotifier* notifier)
{
  for (auto* volume : volumes) {
    if (notifier != nullptr) {
      notifier->NotifyDeRegistration();
    }
    delete volume;
  }
  volumes.clear();
  index.clear();
}

// Find in an up-to-date index. When verbose, Geant4 warns (JustWarning
// "GeomMgt1001", from origin) of a name that several entries share, in the
// words "... ONE <kind> in store named ..." whichever end it answers from.
template <class Volume>
Volume* FindAndWarnOfDuplicates(const NameMap<Volume>& index, const G4String& name, bool verbose,
                                bool reverseSearch, const char* kind, const char* origin)
{
  auto bucket = index.find(name);
  if (bucket == index.end()) {
    return nullptr;
  }
  if (verbose && bucket->second.size() > 1) {
    G4ExceptionDescription message;
    message << "There exists more than ONE " << kind << " in store named: " << name << "!" << G4endl
            << "Returning the first found.";
    G4Exception(origin, "GeomMgt1001", JustWarning, message);
  }
  return reverseSearch ? bucket->second.back() : bucket->second.front();
}

// The volume stores' lookup: FindAndWarnOfDuplicates, and a JustWarning
// "GeomMgt1001" when verbose and nothing has that name.
template <class Volume>
Volume* FindOrWarn(const NameMap<Volume>& index, const G4String& name, bool verbose,
                   bool reverseSearch, const char* kind, const char* origin)
{
  Volume* volume = FindAndWarnOfDuplicates(index, name, verbose, reverseSearch, kind, origin);
  if (volume == nullptr && verbose) {
    G4ExceptionDescription message;
    message << "Volume NOT found in store !" << G4endl << "        Volume " << name
            << " NOT found in store !" << G4endl << "        Returning NULL pointer.";
    G4Exception(origin, "GeomMgt1001", JustWarning, message);
  }
  return volume;
}
}  // namespace G4VolumeStoreIndex

#endif
