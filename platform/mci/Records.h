#pragma once
// A command's record: the structure whose address the caller passed as the
// command's parameter.

#include "mmsystem/Mci.h"

namespace mci {

template <class Parms>
Parms& Record(DWORD_PTR param) {
  return *reinterpret_cast<Parms*>(param);
}

// The record of a command that may come without one: an empty record then.
template <class Parms>
const Parms& RecordOrNone(DWORD_PTR param) {
  static const Parms none;
  return param ? Record<Parms>(param) : none;
}

}  // namespace mci
