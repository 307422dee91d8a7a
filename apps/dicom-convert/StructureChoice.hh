// The RT Structure Set a conversion with --structures uses, chosen before
// anything is converted: the file named (a file of DIR), or with "auto" the
// one structure set of DIR drawn on the series that Data.dat lists (its
// first slice's Series Instance and Frame of Reference UIDs), as
// dicom-index lists them (StructureSets.hh).
#ifndef STRUCTURECHOICE_HH
#define STRUCTURECHOICE_HH

#include <optional>
#include <string>
#include <vector>

#include "DicomStructureSet.hh"

struct ChosenStructureSet
{
  std::optional<DicomStructureSet> set;
  std::vector<std::string> warnings;  // structure sets of the series left out
  std::string problem;                // why none can be used; empty when chosen
};

// `asked`: "auto" or the name of a file of `directory`.
ChosenStructureSet ChooseStructureSet(const std::string& directory, const std::string& asked);

#endif
