/*
 * Refuses every assignment by default; a class that can copy overrides Assign.
 */
#include "platform/Persistent.h"

#include "core/Exceptions.h"

void TPersistent::Assign(const TPersistent* Source) {
  const std::string from = Source ? Source->ClassName() : std::string("nil");
  throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}
