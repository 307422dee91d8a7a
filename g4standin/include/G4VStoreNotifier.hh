// Interface of an observer told whenever a volume or solid store gains or
// loses an entry (installed with the stores' SetNotifier).
#ifndef G4VSTORENOTIFIER_HH
#define G4VSTORENOTIFIER_HH

class G4VStoreNotifier
{
 public:
  G4VStoreNotifier() = default;
  virtual ~G4VStoreNotifier() = default;

  virtual void NotifyRegistration() = 0;
  virtual void NotifyDeRegistration() = 0;
};

#endif
