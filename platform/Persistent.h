#pragma once
// The base of objects that can be assigned from another object.

#include <string>

class TPersistent {
public:
  virtual ~TPersistent() = default;
  // Copies Source into this object. The base fails with EConvertError
  // "Cannot assign a %s to a %s" (nil for no source).
  virtual void Assign(const TPersistent* Source);
  virtual std::string ClassName() const { return "TPersistent"; }
};
