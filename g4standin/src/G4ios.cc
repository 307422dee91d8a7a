#include "G4ios.hh"

namespace
{
// The calling thread's streams, made on its first use. std::cout and
// std::cerr are constructed before any translation unit that includes
// <iostream>; writes through their buffers are synchronised with C stdio.
struct ThreadStreams
{
  std::ostream debug{std::cout.rdbuf()};
  std::ostream out{std::cout.rdbuf()};
  std::ostream err{std::cerr.rdbuf()};
};

ThreadStreams& Streams()
{
  thread_local ThreadStreams streams;
  return streams;
}
}  // namespace

std::ostream& G4StandinDebugStream()
{
  return Streams().debug;
}

std::ostream& G4StandinOutStream()
{
  return Streams().out;
}

std::ostream& G4StandinErrStream()
{
  return Streams().err;
}

void G4iosInitialization() {}
void G4iosFinalization()
{
  G4debug.flush();
  G4cout.flush();
  G4cerr.flush();
}
