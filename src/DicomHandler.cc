#include "DicomHandler.hh"
